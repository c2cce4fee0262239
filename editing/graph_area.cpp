/*
 * Frames the response graph in black and paints, inside the contents rectangle, the image its
 * canvas source returns, if any.
 */
#include "editing/graph_area.h"

#include <QImage>
#include <QPainter>

CGraphArea::CGraphArea(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

void CGraphArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // With no source set, or a source returning nullptr, only the frame and black background are
    // drawn.
    const QImage* canvas = m_source ? m_source() : nullptr;
    if (!canvas)
        return;
    QPainter p(this);
    p.drawImage(ClientRect().topLeft(), *canvas);
}
