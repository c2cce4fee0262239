// One step of a handle drag on the output page's response graph, as the
// mouse delivers it: the band's new frequency and gain stored in the
// document, its response column recomputed, and the whole graph composed
// on the canvas image. Measured at the page's own graph size and with the
// graph area stretched to 1920 x 1080, with the graph's optional views off
// (the red total alone) and with all three on.
#include "comms/link_worker.h"
#include "comms/qt/link_thread.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/unit_link.h"
#include "comms/unit_param_sink.h"
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "document/program_values.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "support/unitsim_process.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

void SendMouse(COutputPage* page, QEvent::Type type, QPointF graphPoint, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    const CGraphArea* area = page->findChild<CGraphArea*>(QStringLiteral("graphArea"));
    const QPointF p = QPointF(area->pos()) + QPointF(area->ClientRect().topLeft()) +
                      QPointF(std::round(graphPoint.x()), std::round(graphPoint.y()));
    QMouseEvent e(type, p, page->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(page, &e);
}

void BM_HandleDragStep(benchmark::State& state)
{
    ResetProgramWideValues();
    const bool allViews = state.range(2) != 0;
    DisplayOptions display;
    display.views = GraphViews{allViews, allViews, allViews};
    CKorvelerDoc doc;
    doc.OnNewDocument();
    doc.SetPeqFreqGain(300, 0, 0, 0); // band 0 on its own
    SerialLink link;
    auto sheet = CreateUnitSheet(doc, link, display);
    COutputPage* page = sheet->Page(0);
    CGraphArea* area = page->findChild<CGraphArea*>(QStringLiteral("graphArea"));
    if (state.range(0) > 0)
        area->resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    sheet->show();
    const QSize client = area->ClientRect().size();
    const GraphGeometry g = GraphGeometry::ForClientSize(client.width(), client.height());
    const QPointF handle(g.PointX(300 - 12), g.UnitY(180));
    SendMouse(page, QEvent::MouseMove, handle, Qt::NoButton, Qt::NoButton);
    SendMouse(page, QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    if (page->Graph().selectedStage != 3) {
        state.SkipWithError("band 0 was not grabbed");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        // Alternate between two points a few grid steps apart so every step stores.
        const int freq = 300 + ((step & 1) ? 8 : -8);
        const int gain = (step & 1) ? 40 : -40;
        SendMouse(page, QEvent::MouseMove, QPointF(std::ceil(g.PointX(freq - 12)), g.UnitY(180 - gain)), Qt::NoButton,
                  Qt::LeftButton);
        // What the user waits for: the repaint the move asked for, drawn
        // and flushed to the window by the event loop.
        if (state.range(3) != 0)
            QCoreApplication::processEvents();
        ++step;
    }
    SendMouse(page, QEvent::MouseButtonRelease, handle, Qt::LeftButton, Qt::NoButton);
    state.counters["graph_w"] = client.width();
    state.counters["graph_h"] = client.height();
}

// A drag on line against korvel-unitsim at 38400 baud, replying at the
// wire's pace, with the page's meters running: each step is the mouse move
// and the event loop's work after it (paint, flush, meter ticks), the time
// the window's thread is busy. threaded = 0 sends every frame on the
// window's thread and waits for its acknowledge; 1 posts it to the link
// thread. lag_ms: from the last mouse step until the unit acknowledged the
// last frame.
void BM_OnLineDragStep(benchmark::State& state)
{
    ResetProgramWideValues();
    DisplayOptions display;
    UnitSimProcess sim({"--pace"}, false);
    if (!sim.Started()) {
        state.SkipWithError("korvel-unitsim did not start");
        return;
    }
    CKorvelerDoc doc;
    doc.OnNewDocument();
    doc.SetPeqFreqGain(300, 0, 0, 0);
    QtSerialPort port;
    port.SetDeviceOverride(sim.Link());
    SerialLink link;
    link.SetPort(&port);
    link.SetConnectionType(1);
    link.SetBaudIndex(4);
    if (!ConnectUnit(link).online) {
        state.SkipWithError("no unit on line");
        return;
    }
    std::unique_ptr<CLinkThread> thread;
    if (state.range(0) != 0)
        thread = std::make_unique<CLinkThread>(link, port);
    CUnitParamSink sink(link);
    doc.SetParamSink(&sink);
    auto sheet = CreateUnitSheet(doc, link, display);
    COutputPage* page = sheet->Page(0);
    sheet->show();
    // The meters' first tick comes 500 ms after the page is shown.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    CGraphArea* area = page->findChild<CGraphArea*>(QStringLiteral("graphArea"));
    const QSize client = area->ClientRect().size();
    const GraphGeometry g = GraphGeometry::ForClientSize(client.width(), client.height());
    const QPointF handle(g.PointX(300 - 12), g.UnitY(180));
    SendMouse(page, QEvent::MouseMove, handle, Qt::NoButton, Qt::NoButton);
    SendMouse(page, QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        const int freq = 300 + ((step & 1) ? 8 : -8);
        const int gain = (step & 1) ? 40 : -40;
        SendMouse(page, QEvent::MouseMove, QPointF(std::ceil(g.PointX(freq - 12)), g.UnitY(180 - gain)), Qt::NoButton,
                  Qt::LeftButton);
        QCoreApplication::processEvents();
        ++step;
    }
    const auto lastStep = std::chrono::steady_clock::now();
    if (LinkWorker* worker = link.Worker())
        worker->WaitIdle();
    state.counters["lag_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastStep).count();
    SendMouse(page, QEvent::MouseButtonRelease, handle, Qt::LeftButton, Qt::NoButton);
    sheet.reset();
    doc.SetParamSink(nullptr);
    thread.reset();
    link.SetOnline(false);
    link.ClosePort();
}

} // namespace

// CPU time is the whole process's: composing may run on a pool thread.
BENCHMARK(BM_HandleDragStep)
    ->ArgNames({"w", "h", "views", "paint"})
    ->Args({0, 0, 0, 0})
    ->Args({0, 0, 1, 0})
    ->Args({1920, 1080, 0, 0})
    ->Args({1920, 1080, 1, 0})
    ->Args({0, 0, 0, 1})
    ->Args({0, 0, 1, 1})
    ->MeasureProcessCPUTime()
    // The slowest repetition: a drag stutters on its slowest steps, not its median.
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Wall time per step is the window's busy time; the unit's pace sets it.
BENCHMARK(BM_OnLineDragStep)
    ->ArgNames({"threaded"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(400)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
