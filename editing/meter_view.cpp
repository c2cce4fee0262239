#include "editing/meter_view.h"

#include <QPainter>

CMeterView::CMeterView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CMeterView::ShowImage(const QImage& image)
{
    m_image = image;
    update();
}

void CMeterView::paintEvent(QPaintEvent*)
{
    // Black until the first image: the meter is dark before the unit is read.
    QPainter p(this);
    if (m_image.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), m_image);
}
