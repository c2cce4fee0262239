/*
 * Measures and paints a framed legend box, one row per entry. DrawLegend takes its box from
 * LegendSize and uses the same row height, so the rows it paints fill the measured box.
 */
#include "controls/curve_legend.h"

#include <QFontMetricsF>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Rows are whole pixels tall plus one pixel of spacing: a 13.2-pixel font gives 14 + 1 = 15.
double RowHeight(const QFontMetricsF& fm) { return std::ceil(fm.height()) + 1.0; }

QColor Argb(uint32_t v) { return QColor::fromRgba(v); }

} // namespace

QString OutputCurveName(int outputIndex) { return QStringLiteral("Output %1").arg(outputIndex + 1); }

QSizeF LegendSize(const std::vector<LegendEntry>& entries, const LegendStyle& style, const QPaintDevice* device)
{
    if (entries.empty())
        return {};
    const QFontMetricsF fm(style.font, device);
    double textWidth = 0;
    for (const LegendEntry& e : entries)
        textWidth = std::max(textWidth, std::ceil(fm.horizontalAdvance(e.text)));
    const double w = style.pad + style.sampleLength + style.pad + textWidth + style.pad;
    // The last row's spacing pixel is dropped: two rows at pad 4 and row height 15 give 4 + 30 + 4
    // - 1 = 37.
    const double h = style.pad + RowHeight(fm) * static_cast<double>(entries.size()) + style.pad - 1.0;
    return {w, h};
}

QRectF DrawLegend(QPainter& p, QPointF topLeft, const std::vector<LegendEntry>& entries, const LegendStyle& style)
{
    if (entries.empty())
        return {};
    const QRectF box(topLeft, LegendSize(entries, style, p.device()));
    const double rowHeight = RowHeight(QFontMetricsF(style.font, p.device()));
    // The restore at the end undoes the pen, brush, font and antialiasing set below, so the
    // caller's painter is left as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, style.antialiased);
    p.setPen(QPen(style.frame, style.frameWidth));
    p.setBrush(style.ground);
    p.drawRect(box);
    p.setFont(style.font);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LegendEntry& e = entries[i];
        const QRectF row(box.left() + style.pad, box.top() + style.pad + static_cast<double>(i) * rowHeight,
                         box.width() - 2 * style.pad, rowHeight);
        const QRectF sample(row.left(), row.top(), style.sampleLength, row.height());
        if (e.sample == LegendEntry::Sample::Area) {
            // An area sample is inset vertically by one and a half stroke widths, which is 3
            // pixels at the default width of 2.
            const double inset = 3.0 * style.strokeWidth / 2.0;
            p.fillRect(sample.adjusted(0, inset, 0, -inset), Argb(e.colour));
        } else {
            QPen pen(Argb(e.colour), style.strokeWidth);
            pen.setCapStyle(Qt::FlatCap);
            if (e.sample == LegendEntry::Sample::Dashed)
                pen.setDashPattern({2.0, 2.0});
            p.setPen(pen);
            const double y = std::floor(sample.center().y()) + 0.5;
            p.drawLine(QLineF(sample.left(), y, sample.right(), y));
        }
        // This is set again on every row because a line row leaves its sample pen set.
        p.setPen(style.text);
        p.drawText(row.adjusted(style.sampleLength + style.pad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, e.text);
    }
    p.restore();
    return box;
}
