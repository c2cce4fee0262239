#include "app/korveler_view.h"

#include "app/report_dc.h"
#include "base/safe_save.h"
#include "base/unit_type.h"
#include "controls/curve_legend.h"
#include "document/korveler_doc.h"
#include "document/output_response.h"
#include "document/report_texts.h"
#include "dsp/realised_response.h"
#include "dsp/response.h"
#include "dsp/scales.h"
#include "editing/display_options.h"

#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kLeftMargin = 200;    // x0 of every report line
constexpr int kBlockWidth = 6200;   // settings table width
constexpr int kGraphHeight = -4500; // response graph frame, downwards
constexpr int kNotesRight = 5500;
constexpr int kNotesMaxHeight = 18000;
constexpr int kReportWidth = 7000; // horizontal scroll size
// The graph: 420 points of 1/36 octave, -36..+18 dB in 54 one-dB steps.
constexpr int kGraphPoints = ResponseTable::kPoints;
constexpr int kGraphDb = 54;
constexpr int kGraphZeroDb = 36;

// Pens of the report graph's curves per output (ARGB), shared by the curves
// and their legend: each output's total, and darker, as the unit realises it.
constexpr uint32_t kPrintTotalColours[2] = {0xFFFF0000u, 0xFF00FF00u};
constexpr uint32_t kPrintRealisedColours[2] = {0xFF800000u, 0xFF008000u};

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace

CKorvelerView::CKorvelerView(CKorvelerDoc& doc, const DisplayOptions& display, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_display(display)
{
    setObjectName(QStringLiteral("korvelerView"));
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    m_doc.AddView(this);
    UpdateScrollBars();
}

CKorvelerView::~CKorvelerView() { m_doc.RemoveView(this); }

void CKorvelerView::OnDocumentUpdate(IDocumentView*) { viewport()->update(); }

double CKorvelerView::ScreenDevicePerUnit() const { return viewport()->logicalDpiX() / kReportUnitsPerInch; }

void CKorvelerView::UpdateScrollBars()
{
    const double s = ScreenDevicePerUnit();
    const int w = int(std::ceil(m_scrollUnits.width() * s));
    const int h = int(std::ceil(m_scrollUnits.height() * s));
    const QSize page = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, w - page.width()));
    horizontalScrollBar()->setPageStep(std::max(1, page.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, page.width() / 10));
    verticalScrollBar()->setRange(0, std::max(0, h - page.height()));
    verticalScrollBar()->setPageStep(std::max(1, page.height()));
    verticalScrollBar()->setSingleStep(std::max(1, page.height() / 10));
}

void CKorvelerView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CKorvelerView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPointF origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QSize before = m_scrollUnits;
    Draw(painter, ScreenDevicePerUnit(), origin, false);
    if (m_scrollUnits != before)
        UpdateScrollBars();
}

int CKorvelerView::Draw(QPainter& painter, double devicePerUnit, QPointF origin, bool printing)
{
    CReportDC dc(painter, devicePerUnit, origin);
    const int x0 = kLeftMargin;
    const QString name = Q(m_doc.GetName(-1));

    dc.SetPen(Qt::black, 1);
    dc.SelectFont(8, true);
    dc.Text(x0, -180, name, CReportDC::Align::BaseLeft);

    // "Format:" is a label only: the document holds no format name to print after it.
    const QString formatLabel = QStringLiteral("Format:  ");
    dc.Text(x0, -360, formatLabel, CReportDC::Align::BaseLeft);
    const double formatWidth = dc.TextWidth(formatLabel);
    const QString nameLabel = QStringLiteral("Name:  ");
    dc.Text(2850, -360, nameLabel, CReportDC::Align::BaseLeft);
    const double nameLabelWidth = dc.TextWidth(nameLabel);
    dc.SelectFont(8, false);
    dc.Text(x0 + formatWidth, -360, QString(), CReportDC::Align::BaseLeft);
    dc.Text(2850 + nameLabelWidth, -360, name, CReportDC::Align::BaseLeft);

    int y = -540;
    for (int o = 0; o < kOutputsShown; ++o)
        y = DrawReportBlock(dc, x0, y, o, printing);
    y = DrawPrintGraph(dc, x0, y, kGraphHeight);

    dc.SelectFont(8, false);
    dc.SetPen(Qt::black, 1);
    const QString notes = Q(m_doc.GetNotes());
    const double width = kNotesRight - x0;
    const double notesHeight = std::min<double>(kNotesMaxHeight, dc.WrappedTextHeight(notes, width));
    dc.WrappedText(x0, y, width, notesHeight, notes);

    const int height = int(-y + std::ceil(notesHeight));
    m_scrollUnits = QSize(kReportWidth, height);
    return height;
}

int CKorvelerView::DrawReportBlock(CReportDC& dc, int x, int y, int o, bool printing)
{
    // Rows of 180 units with 8-point text on screen; paper packs them to 125 with 6 points.
    const int R = printing ? 125 : 180;
    const double points = printing ? 6 : 8;
    // A file's header may announce any band count; the table shows at most
    // the twelve a channel holds, and never divides by zero columns.
    const int bands = std::clamp(m_doc.PeqBandsInUse(), 0, kBandCount);
    const int C = kBlockWidth / (bands + 1);

    dc.SelectFont(points, false);
    const int T = (R - int(dc.CharHeight())) / 2;
    auto rowTop = [&](int r) { return y - r * R - T; };

    dc.SetPen(Qt::black, 20);
    dc.RoundRect(x, y, x + 6210, y - 9 * R - 10, 100, Qt::white);

    dc.Fill(x - 2, y - 4 * R, x + kBlockWidth, y - 5 * R, ReportShadeColour());
    dc.Fill(x - 2, y - 5 * R, x + C, y - 9 * R, ReportShadeColour());

    dc.SetPen(Qt::black, 20);
    dc.Line(x, y - R, x + kBlockWidth, y - R);
    dc.Line(x, y - 4 * R, x + kBlockWidth, y - 4 * R);
    dc.SetPen(Qt::black, 1);
    for (int r : {2, 3, 5, 6, 7, 8})
        dc.Line(x, y - r * R, x + kBlockWidth, y - r * R);

    dc.SelectFont(points, true);
    const int lx = x + 85;
    dc.Text(lx, rowTop(0), QStringLiteral("Output [%1").arg(o + 1) + QStringLiteral("] "), CReportDC::Align::TopLeft);
    dc.Text(lx, rowTop(5), QStringLiteral("Freq."), CReportDC::Align::TopLeft);
    dc.Text(lx, rowTop(6), Q(ReportWidthCaption(m_display.showQ)), CReportDC::Align::TopLeft);
    dc.Text(lx, rowTop(7), QStringLiteral("Gain"), CReportDC::Align::TopLeft);
    dc.Text(lx, rowTop(8), QStringLiteral("Type"), CReportDC::Align::TopLeft);
    // The channel rows in two columns; each column's values start after the
    // caption of its first row, in the bold caption font.
    const double captionX[2] = {double(lx), double(x + 3185)};
    double valueX[2] = {0, 0};
    for (const ReportChannelRow& row : ReportChannelRows()) {
        const QString caption = QString::fromLatin1(row.caption) + QStringLiteral(": ");
        dc.Text(captionX[row.column], rowTop(row.row), caption, CReportDC::Align::TopLeft);
        if (row.row == 1)
            valueX[row.column] = captionX[row.column] + dc.TextWidth(caption);
    }

    dc.SetPen(Qt::black, 1);
    for (int k = 1; k <= bands; ++k)
        dc.Line(x + k * C, y - 4 * R, x + k * C, y - 9 * R);
    dc.Line(x + 3100, y - R, x + 3100, y - 4 * R);
    for (int k = 1; k <= bands; ++k)
        dc.Text(x + k * C + C / 2, rowTop(4), QStringLiteral("PEQ %1").arg(k), CReportDC::Align::TopCenter);

    dc.SelectFont(points, false);
    for (const ReportChannelRow& row : ReportChannelRows())
        dc.Text(valueX[row.column], rowTop(row.row), Q(row.text(m_doc, o)), CReportDC::Align::TopLeft);

    for (int b = 0; b < bands; ++b) {
        const double cx = x + (b + 1) * C + C / 2;
        const int type = m_doc.GetPeqType(o, b);
        dc.Text(cx, rowTop(5), Q(FormatFrequency(m_doc.GetPeqFreq(o, b))), CReportDC::Align::TopCenter);
        dc.Text(cx, rowTop(6), Q(FormatWidth(m_doc.GetPeqWidth(o, b), type, m_display.showQ)),
                CReportDC::Align::TopCenter);
        dc.Text(cx, rowTop(7), Q(ReportBandGainText(m_doc, o, b)), CReportDC::Align::TopCenter);
        dc.Text(cx, rowTop(8), Q(FormatFilterType(type, true)), CReportDC::Align::TopCenter);
    }
    return y - 9 * R - R / 2;
}

namespace {

// The report graph's plot in report units (y grows upwards): sx units per
// 1/36 octave, sy per dB, y0 the 0 dB line.
struct PrintPlot {
    int left;
    int top;
    int right;
    int bottom;
    int sx;
    int sy;
    int y0;
};

// The rounded frame W wide and h high from (x, y), and the plot inside it:
// room on the left for the dB labels and below for the frequency labels,
// whole units per point and per dB, flush with the frame's right side.
PrintPlot PrintPlotIn(CReportDC& dc, int x, int y, int W, int h)
{
    dc.SetPen(Qt::black, 10);
    dc.RoundRect(x, y, x + W + 10, y + h + 100, 100, Qt::white);

    int left = x, top = y, right = x + W + 10, bottom = y + h + 100;
    left += int(dc.TextWidth(QStringLiteral("+24")));
    bottom += int(dc.CharHeight());
    left += 50;
    right -= 50;
    top -= 50;
    bottom += 50;
    PrintPlot p;
    p.sx = (right - left) / kGraphPoints;
    p.sy = (top - bottom) / kGraphDb;
    p.left = right - kGraphPoints * p.sx;
    p.top = bottom + kGraphDb * p.sy;
    p.right = right;
    p.bottom = bottom;
    p.y0 = bottom + kGraphZeroDb * p.sy;
    return p;
}

// The shaded plot with a line every 3 dB, the 0 dB line heavier, and the
// frequency lines.
void DrawPrintGrid(CReportDC& dc, const PrintPlot& p)
{
    dc.SetPen(Qt::black, 1);
    dc.Rect(p.left - 5, p.top + 5, p.right + 5, p.bottom - 5, ReportShadeColour());

    for (int k = 0; k < 18; ++k)
        dc.Line(p.left, p.bottom + 3 * k * p.sy, p.right, p.bottom + 3 * k * p.sy);
    dc.SetPen(Qt::black, 6);
    dc.Line(p.left, p.y0, p.right, p.y0);

    // Decades on the 1/36-octave axis are 120 steps: lines at 1, 2, 3 .. 9 times the decade.
    dc.SetPen(Qt::black, 1);
    for (int d = 0; d <= 3; ++d) {
        std::vector<int> marks = {0, 36, 57};
        if (d <= 2)
            marks.insert(marks.end(), {72, 84, 93, 101, 108, 114});
        for (int m : marks) {
            if (d == 0 && m == 0)
                continue;
            const int gx = p.left + p.sx * (120 * d + m);
            dc.Line(gx, p.bottom, gx, p.top);
        }
    }
}

// dB labels every 6 dB left of the plot, frequency labels under it.
void DrawPrintScaleLabels(CReportDC& dc, const PrintPlot& p)
{
    static const char* const kLevels[] = {"+18", "+12", "+6", "0", "-6", "-12", "-18", "-24", "-30", "-36"};
    for (int i = 0; i < 10; ++i)
        dc.Text(p.left - 30, p.top - 6 * i * p.sy, QString::fromLatin1(kLevels[i]), CReportDC::Align::MidRight);
    const int below = p.bottom - 20;
    dc.Text(p.left, below, QStringLiteral("10Hz"), CReportDC::Align::TopLeft);
    dc.Text(p.left + 119 * p.sx, below, QStringLiteral("100Hz"), CReportDC::Align::TopCenter);
    dc.Text(p.left + 239 * p.sx, below, QStringLiteral("1kHz"), CReportDC::Align::TopCenter);
    dc.Text(p.left + 359 * p.sx, below, QStringLiteral("10k"), CReportDC::Align::TopCenter);
    dc.Text(p.left + 396 * p.sx, below, QStringLiteral("20k"), CReportDC::Align::TopCenter);
}

// The plot's points of a curve given as magnitudeDb(i) for each grid point i.
template <class MagnitudeDb> std::vector<QPointF> PrintCurve(const PrintPlot& p, MagnitudeDb magnitudeDb)
{
    std::vector<QPointF> points;
    points.reserve(kGraphPoints);
    for (int i = 0; i < kGraphPoints; ++i) {
        float m = magnitudeDb(i);
        if (!(m >= -100.0f))
            m = -100.0f; // also catches the -inf of a notch exactly on the grid
        // Hundredths of a dB in integers, so one dB is exactly sy units.
        const int centiDb = int(-100.0f * m);
        points.emplace_back(p.left + i * p.sx, p.y0 - centiDb * p.sy / 100);
    }
    return points;
}

// Both outputs' totals, and with the realised view on, each as the unit
// realises it; clipped to the plot.
void DrawPrintCurves(CReportDC& dc, const CKorvelerDoc& doc, bool realised, const PrintPlot& p)
{
    dc.Clip(p.left - 5, p.top + 5, p.right + 5, p.bottom - 5);
    for (int o = 0; o < 2; ++o) {
        const std::array<float, ResponseTable::kPoints> totalDb = OutputTotalDb(doc, o);
        dc.SetPen(QColor::fromRgba(kPrintTotalColours[o]), 20);
        dc.Polyline(PrintCurve(p, [&](int i) { return totalDb[std::size_t(i)]; }));
    }
    if (realised) {
        // Each output's total as the unit realises it, dashed and darker
        // over its designed total.
        for (int o = 0; o < 2; ++o) {
            OutputResponse r;
            ComputeOutputResponse(OutputPathOf(doc, o), r);
            dc.SetPen(QColor::fromRgba(kPrintRealisedColours[o]), 10, Qt::DashLine);
            dc.Polyline(PrintCurve(p, [&](int i) { return r.realisedDb[std::size_t(i)]; }));
        }
    }
    dc.NoClip();
}

// Names the curves DrawPrintCurves drew, in the plot's top right corner
// (above +15 dB, where a response seldom goes), black on white like the page.
void DrawPrintLegend(CReportDC& dc, bool realised, const PrintPlot& p)
{
    std::vector<LegendEntry> entries;
    for (int o = 0; o < 2; ++o)
        entries.push_back({OutputCurveName(o), kPrintTotalColours[o], LegendEntry::Sample::Line});
    for (int o = 0; realised && o < 2; ++o)
        entries.push_back(
            {OutputCurveName(o) + QStringLiteral(" realised"), kPrintRealisedColours[o], LegendEntry::Sample::Dashed});
    dc.SelectFont(7, false);
    LegendStyle style;
    style.font = dc.Painter().font();
    style.sampleLength = dc.ToDevice(300);
    style.pad = dc.ToDevice(40);
    style.strokeWidth = dc.ToDevice(20);
    style.frameWidth = dc.ToDevice(10);
    style.frame = Qt::black;
    style.ground = Qt::white;
    style.text = Qt::black;
    style.antialiased = true;
    const QSizeF size = LegendSize(entries, style, dc.Painter().device());
    const QPointF topRight = dc.Map(p.right - 40, p.top - 40);
    DrawLegend(dc.Painter(), QPointF(topRight.x() - size.width(), topRight.y()), entries, style);
    dc.SelectFont(8, false);
}

} // namespace

int CKorvelerView::DrawPrintGraph(CReportDC& dc, int x, int y, int h)
{
    // As wide as 90 % of the window (in this device's units), never narrower
    // than the settings tables above it.
    const int W = std::max(6200, int(dc.ToUnits(viewport()->width()) * 0.9));
    dc.SelectFont(8, false);
    const PrintPlot plot = PrintPlotIn(dc, x, y, W, h);
    DrawPrintGrid(dc, plot);
    DrawPrintScaleLabels(dc, plot);
    DrawPrintCurves(dc, m_doc, m_display.views.realised, plot);
    DrawPrintLegend(dc, m_display.views.realised, plot);
    return y + h;
}

bool CKorvelerView::PrintPage(QPagedPaintDevice& device, int resolutionDpi, ReportPages pages)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double devicePerUnit = resolutionDpi / kReportUnitsPerInch;
    if (pages == ReportPages::CurrentPreset) {
        Draw(painter, devicePerUnit, QPointF(0, 0), true);
        return painter.end();
    }
    // Every accessor the report draws with reads the current preset: each
    // slot's record is made current for its page, and the one the user had
    // comes back afterwards, as does the screen's scroll size.
    const int current = m_doc.currentPreset;
    const QSize scroll = m_scrollUnits;
    bool first = true;
    bool ok = true;
    for (int slot = 0; slot < kPresetCount && ok; ++slot) {
        const int record = m_doc.RecordOfSlot(slot);
        if (record < 0)
            continue; // a damaged file's slot that names no record has no report
        if (!first)
            ok = device.newPage();
        first = false;
        m_doc.SetCurrentPreset(record);
        if (ok)
            Draw(painter, devicePerUnit, QPointF(0, 0), true);
    }
    m_doc.SetCurrentPreset(current);
    m_scrollUnits = scroll;
    return painter.end() && ok;
}

bool CKorvelerView::PrintTo(QPrinter& printer)
{
    printer.setFromTo(1, 1);
    return PrintPage(printer, printer.resolution());
}

bool CKorvelerView::ExportPdf(const QString& path, const QPageLayout& layout, std::string& reason, ReportPages pages)
{
    // The PDF writer does not report failed writes, so the pages are drawn
    // into memory (some tens of kilobytes each) and the file is written by the save
    // routine, which does: a full disk leaves the previous PDF as it was.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        constexpr int kPdfDpi = 1200;
        writer.setResolution(kPdfDpi);
        writer.setPageLayout(layout);
        writer.setCreator(QStringLiteral("Korveler"));
        writer.setTitle(QString::fromStdString(m_doc.GetTitle()));
        if (!PrintPage(writer, kPdfDpi, pages) || pdf.data().isEmpty()) {
            reason = "The page could not be drawn";
            return false;
        }
    }
    const QByteArray& bytes = pdf.data();
    const SaveResult saved = SaveFileAtomically(path.toStdString(), bytes.constData(), std::size_t(bytes.size()));
    if (!saved.Ok()) {
        reason = SaveFailureText(saved);
        return false;
    }
    return true;
}
