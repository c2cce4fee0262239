#pragma once
// Drawing in the report's own coordinates: thousandths of an inch with y
// growing upwards from the origin, so everything below it has negative y.
// One mapping serves the screen (the widget's logical dpi), the printer and
// PDF files (their resolution); pen widths and font sizes are given in the
// same units and scaled with it.
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>

#include <vector>

constexpr double kReportUnitsPerInch = 1000.0;

class CReportDC {
public:
    // devicePerUnit: device pixels per thousandth of an inch (dpi / 1000);
    // origin: where the report's (0, 0) lies in device pixels.
    CReportDC(QPainter& painter, double devicePerUnit, QPointF origin);

    QPainter& Painter() { return m_p; }
    double DevicePerUnit() const { return m_s; }

    QPointF Map(double x, double y) const;
    double ToDevice(double units) const { return units * m_s; }
    double ToUnits(double devicePixels) const { return devicePixels / m_s; }

    // Arial of the given size in points (1 point = 1000/72 units); weight 700 is bold.
    void SelectFont(double points, bool bold);
    double TextWidth(const QString& text) const;
    // Character height: ascent plus descent, in units.
    double CharHeight() const;

    enum class Align {
        TopLeft,   // (x, y) is the top-left corner of the text
        TopCenter, // centred on x, top at y
        BaseLeft,  // (x, y) on the baseline, left end
        MidRight,  // right end at x, vertically centred on y
    };
    void Text(double x, double y, const QString& text, Align align);

    void SetPen(const QColor& colour, double widthUnits, Qt::PenStyle style = Qt::SolidLine);
    void Line(double x1, double y1, double x2, double y2);
    void Polyline(const std::vector<QPointF>& pointsInUnits);
    // Corners (left, top) and (right, bottom) in units; the current pen frames it.
    void RoundRect(double left, double top, double right, double bottom, double ellipse, const QBrush& fill);
    void Rect(double left, double top, double right, double bottom, const QBrush& fill);
    void Fill(double left, double top, double right, double bottom, const QBrush& fill);
    void Clip(double left, double top, double right, double bottom);
    void NoClip();

    // Height in units of text word-wrapped into the given width.
    double WrappedTextHeight(const QString& text, double width) const;
    void WrappedText(double left, double top, double width, double height, const QString& text);

private:
    QRectF DeviceRect(double left, double top, double right, double bottom) const;

    QPainter& m_p;
    double m_s;
    QPointF m_origin;
    QFont m_font;
};

// The grey of shaded report areas: light grey (192, 192, 192), dark enough to
// set the areas apart on paper, light enough for black text on it.
QColor ReportShadeColour();
