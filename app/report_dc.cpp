/*
 * Converts report coordinates into the painter's device pixels and draws text, lines, rectangles
 * and clips through those conversions. Map turns every point, and ToDevice every length.
 * SelectFont sets the one font that TextWidth, CharHeight, Text and the wrapped-text calls measure
 * with, so the sizes a layout measures match what it then draws. Pen and brush stay set on the
 * shared painter between calls, so shapes drawn later reuse them.
 */
#include "app/report_dc.h"

#include <QFontMetricsF>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

CReportDC::CReportDC(QPainter& painter, double devicePerUnit, QPointF origin)
    : m_p(painter), m_s(devicePerUnit), m_origin(origin), m_font(QStringLiteral("Arial"))
{
    m_p.setRenderHint(QPainter::Antialiasing, true);
    m_p.setRenderHint(QPainter::TextAntialiasing, true);
    // An 8-point regular font is chosen here so that measuring works before any caller selects a
    // font.
    SelectFont(8, false);
}

// Device y grows downwards, so y is negated: with m_s 0.096 and origin (50, 50), the unit point
// (1000, -500) maps to (146, 98).
QPointF CReportDC::Map(double x, double y) const { return m_origin + QPointF(x * m_s, -y * m_s); }

void CReportDC::SelectFont(double points, bool bold)
{
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setStyleHint(QFont::SansSerif);
    // Points become units (times 1000/72) and then pixels: 8 points at m_s 0.3 give 111.1 units,
    // which round to 33 pixels. The result is at least 1, so a tiny scale still gives a valid font
    // size.
    m_font.setPixelSize(std::max(1, int(std::lround(points * kReportUnitsPerInch / 72.0 * m_s))));
    m_font.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_p.setFont(m_font);
}

double CReportDC::TextWidth(const QString& text) const
{
    // Metrics are taken for the painter's device, so the width matches what that device's
    // resolution draws, not the screen's.
    return ToUnits(QFontMetricsF(m_font, m_p.device()).horizontalAdvance(text));
}

double CReportDC::CharHeight() const
{
    const QFontMetricsF fm(m_font, m_p.device());
    return ToUnits(fm.ascent() + fm.descent());
}

void CReportDC::Text(double x, double y, const QString& text, Align align)
{
    const QFontMetricsF fm(m_font, m_p.device());
    const QPointF at = Map(x, y);
    const double w = fm.horizontalAdvance(text);
    double dx = 0;
    // BaseLeft keeps y as the baseline, and every other alignment moves the baseline away from the
    // mapped point.
    double baseline = at.y();
    switch (align) {
    case Align::TopLeft: baseline = at.y() + fm.ascent(); break;
    case Align::TopCenter:
        dx = -w / 2;
        baseline = at.y() + fm.ascent();
        break;
    case Align::BaseLeft: break;
    case Align::MidRight:
        dx = -w;
        // With ascent 10 and descent 2 the baseline lies 4 pixels below y, so the glyph box spans
        // from 6 above y to 6 below it.
        baseline = at.y() + (fm.ascent() - fm.descent()) / 2;
        break;
    }
    m_p.drawText(QPointF(at.x() + dx, baseline), text);
}

void CReportDC::SetPen(const QColor& colour, double widthUnits, Qt::PenStyle style)
{
    // Thin lines stay one device pixel wide, as they do on a screen.
    QPen pen(colour, std::max(1.0, widthUnits * m_s), style);
    // Flat caps end a line exactly at its end points instead of stretching it by half the pen
    // width.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    m_p.setPen(pen);
}

void CReportDC::Line(double x1, double y1, double x2, double y2) { m_p.drawLine(Map(x1, y1), Map(x2, y2)); }

void CReportDC::Polyline(const std::vector<QPointF>& pointsInUnits)
{
    QPolygonF poly;
    poly.reserve(int(pointsInUnits.size()));
    for (const QPointF& pt : pointsInUnits)
        poly << Map(pt.x(), pt.y());
    m_p.drawPolyline(poly);
}

QRectF CReportDC::DeviceRect(double left, double top, double right, double bottom) const
{
    // Normalizing lets callers pass the corners in either order, and the top in units maps to the
    // smaller device y.
    return QRectF(Map(left, top), Map(right, bottom)).normalized();
}

void CReportDC::RoundRect(double left, double top, double right, double bottom, double ellipse, const QBrush& fill)
{
    m_p.setBrush(fill);
    // ellipse is a full diameter in units, while drawRoundedRect takes corner radii in device
    // pixels.
    const double r = ToDevice(ellipse / 2);
    m_p.drawRoundedRect(DeviceRect(left, top, right, bottom), r, r);
}

void CReportDC::Rect(double left, double top, double right, double bottom, const QBrush& fill)
{
    m_p.setBrush(fill);
    m_p.drawRect(DeviceRect(left, top, right, bottom));
}

void CReportDC::Fill(double left, double top, double right, double bottom, const QBrush& fill)
{
    // fillRect paints without the current pen, so, unlike Rect, no frame is drawn.
    m_p.fillRect(DeviceRect(left, top, right, bottom), fill);
}

void CReportDC::Clip(double left, double top, double right, double bottom)
{
    m_p.setClipRect(DeviceRect(left, top, right, bottom));
}

void CReportDC::NoClip() { m_p.setClipping(false); }

double CReportDC::WrappedTextHeight(const QString& text, double width) const
{
    const QFontMetricsF fm(m_font, m_p.device());
    // The huge height leaves only the width to decide where lines break.
    const QRectF r = fm.boundingRect(QRectF(0, 0, ToDevice(width), 1e7), Qt::TextWordWrap, text);
    return ToUnits(r.height());
}

void CReportDC::WrappedText(double left, double top, double width, double height, const QString& text)
{
    const QPointF at = Map(left, top);
    // The box grows downwards in device pixels from the mapped top-left corner, and text past its
    // height is not laid out further.
    m_p.drawText(QRectF(at.x(), at.y(), ToDevice(width), ToDevice(height)), Qt::TextWordWrap, text);
}

QColor ReportShadeColour() { return QColor(192, 192, 192); }
