/*
 * Paints push buttons from a look the owner supplies at each paint. The button fills its face,
 * draws either a bevel or a black outline, then centred text and, when focused, a focus frame.
 * StateLook builds such a look from a lit flag, shading the fill and switching to the dim text
 * colour when unlit.
 */
#include "editing/state_button.h"

#include <QPainter>

ButtonLook StateLook(bool lit, ColorRef fill, const QColor& litText, int dimFactor, const QColor& dimText, bool bevel)
{
    ButtonLook look;
    look.bevel = bevel;
    if (lit) {
        look.fill = fill;
        look.text = litText;
    } else {
        // The unlit state uses the same base colour shaded by dimFactor, so lit and unlit differ
        // only by brightness and text.
        look.fill = ShadeColor(dimFactor, fill);
        look.text = dimText;
    }
    return look;
}

CStateButton::CStateButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { setAutoDefault(false); }

// With no provider, the default look applies: white fill, system button text and a plain outline.
ButtonLook CStateButton::CurrentLook() const { return m_look ? m_look() : ButtonLook{}; }

void CStateButton::paintEvent(QPaintEvent*)
{
    const ButtonLook look = CurrentLook();
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, ToQColor(look.fill));
    if (look.bevel) {
        DrawBevel(p, r, look.fill, !isDown());
    } else {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QColor text = look.text.isValid() ? look.text : palette().color(QPalette::ButtonText);
    // A disabled button takes the palette's disabled text colour, whatever the look asks for.
    if (!isEnabled())
        text = palette().color(QPalette::Disabled, QPalette::WindowText);
    p.setPen(text);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, this->text());
    if (hasFocus())
        DrawFocusFrame(p, rect(), text);
}

void CStateButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click still counts as a click (the
    // release emits clicked), as the buttons toggle once per click.
    QPushButton::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
