#pragma once
// Right pane of the main window: a report of the current preset (its name,
// a settings table per output, the response graph of both outputs and the
// notes). The same drawing serves the screen, the printer, print preview
// and PDF files; the view edits nothing.
#include "document/document_base.h"

#include <QAbstractScrollArea>
#include <QPageLayout>

#include <string>

class CKorvelerDoc;
class CReportDC;
class QPagedPaintDevice;
class QPrinter;
struct DisplayOptions;

// What a printout or PDF holds: the current preset's report, or one page
// per preset in the tree's order.
enum class ReportPages { CurrentPreset, AllPresets };

class CKorvelerView : public QAbstractScrollArea, public IDocumentView {
    Q_OBJECT
public:
    // display: the width notation and the graph's views the report follows.
    CKorvelerView(CKorvelerDoc& doc, const DisplayOptions& display, QWidget* parent = nullptr);
    ~CKorvelerView() override;

    void OnDocumentUpdate(IDocumentView* sender) override;

    // Draws the whole report with its origin at `origin` (device pixels),
    // devicePerUnit device pixels per thousandth of an inch. printing selects
    // the smaller output blocks of paper. Returns the report's height in units.
    int Draw(QPainter& painter, double devicePerUnit, QPointF origin, bool printing);
    // Settings table of output o with its top-left corner at (x, y); returns
    // the y where the next block starts.
    int DrawReportBlock(CReportDC& dc, int x, int y, int o, bool printing);
    // Responses of Output 1 and Output 2 in a frame of height h (negative:
    // downwards) from (x, y); returns y + h.
    int DrawPrintGraph(CReportDC& dc, int x, int y, int h);

    // Prints the report as one page of the device (a printer or a PDF
    // writer), or every preset's report on a page of its own.
    bool PrintPage(QPagedPaintDevice& device, int resolutionDpi, ReportPages pages = ReportPages::CurrentPreset);
    bool PrintTo(QPrinter& printer);
    // Writes the report pages as a PDF file through the save routine; on
    // failure reason holds why, as a sentence without a full stop, and a
    // file of that name is left as it was.
    bool ExportPdf(const QString& path, const QPageLayout& layout, std::string& reason,
                   ReportPages pages = ReportPages::CurrentPreset);

    // Scroll size in report units, as the last drawing left it.
    QSize ScrollSizeUnits() const { return m_scrollUnits; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double ScreenDevicePerUnit() const;
    void UpdateScrollBars();

    CKorvelerDoc& m_doc;
    const DisplayOptions& m_display;
    QSize m_scrollUnits{7000, 14000};
};
