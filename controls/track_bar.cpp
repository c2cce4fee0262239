/*
 * Turns the slider's keys and wheel into triggerAction calls with single and page steps, so every
 * move arrives as a slider action.
 */
#include "controls/track_bar.h"

#include <QKeyEvent>
#include <QWheelEvent>

CTrackBar::CTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void CTrackBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down: triggerAction(SliderSingleStepAdd); break;
    case Qt::Key_Left:
    case Qt::Key_Up: triggerAction(SliderSingleStepSub); break;
    case Qt::Key_PageDown: triggerAction(SliderPageStepAdd); break;
    case Qt::Key_PageUp: triggerAction(SliderPageStepSub); break;
    case Qt::Key_Home:
    // These keys are accepted below without moving the value.
    case Qt::Key_End: break;
    default: QSlider::keyPressEvent(event); return;
    }
    event->accept();
}

void CTrackBar::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // Leftover angle carries over to the next event: two turns of 60 add up to 120 and make one
    // single step towards the smaller value.
    m_wheelRest += event->angleDelta().y();
    for (; m_wheelRest >= kNotch; m_wheelRest -= kNotch)
        triggerAction(SliderSingleStepSub);
    for (; m_wheelRest <= -kNotch; m_wheelRest += kNotch)
        triggerAction(SliderSingleStepAdd);
}
