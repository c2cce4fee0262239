// One step of a handle drag on the output page's response graph, as the
// mouse delivers it: the band's new frequency and gain stored in the
// document, its response column recomputed, and the whole graph composed
// on the canvas image; with paint = 1 also the repaint the event loop then
// draws and flushes to the window. Measured on the sheet at its designed
// size and made 1920 x 1080 (the graph takes the room), with the graph's
// optional views off (the red total alone) and with all three on.
//
// On line against a paced korvel-unitsim at 38400: a drag step's busy time
// and lag, and the share of the time the window's thread is busy while the
// sheet just sits open with its meters running.
#include "base/unit_type.h"
#include "comms/link_worker.h"
#include "comms/qt/link_thread.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/unit_link.h"
#include "comms/unit_param_sink.h"
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "support/unitsim_process.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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
        sheet->resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    sheet->show();
    // Laid out and painted once at its size before the drag begins.
    QCoreApplication::processEvents();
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

// Wall time the event loop of this thread spends working rather than
// waiting: everything but the stretches from "about to block" to the first
// event it delivers after them (or its next wake-up). Both event
// dispatchers (glib's and Qt's own) announce the block before they wait but
// handle timers and sockets after the wait and before announcing the next
// wake-up, so the first delivered event is where the waiting ends. A slot
// that waits on a port counts as working: the window cannot paint meanwhile.
class BusyMeter : public QObject {
public:
    BusyMeter()
    {
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { EndWait(); });
        m_block = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (!m_waiting) {
                m_waiting = true;
                m_since = Clock::now();
            }
        });
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BusyMeter() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        QObject::disconnect(m_awake);
        QObject::disconnect(m_block);
    }
    // Widgets painted so far.
    long Paints() const { return m_paints; }
    // Runs the event loop for ms milliseconds; returns the busy share in percent.
    double RunFor(int ms)
    {
        m_waiting = false;
        m_idle = {};
        const auto start = Clock::now();
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        EndWait();
        const std::chrono::duration<double> total = Clock::now() - start;
        return 100.0 * (1.0 - std::chrono::duration<double>(m_idle).count() / total.count());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        EndWait();
        return QObject::eventFilter(watched, event);
    }

private:
    using Clock = std::chrono::steady_clock;
    void EndWait()
    {
        if (m_waiting) {
            m_idle += Clock::now() - m_since;
            m_waiting = false;
        }
    }

    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_block;
    bool m_waiting = false;
    Clock::time_point m_since;
    Clock::duration m_idle{};
    long m_paints = 0;
};

// A drag on line against korvel-unitsim at 38400 baud, replying at the
// wire's pace, with the page's meters running: each step is the mouse move
// and the event loop's work after it (paint, flush, meter ticks), the time
// the window's thread is busy. threaded = 0 sends every frame on the
// window's thread and waits for its acknowledge; 1 posts it to the link
// thread. lag_ms: from the last mouse step until the link is idle (the last
// frame acknowledged, and a meter tick that came in between answered).
// unit_ms: from the last mouse step until the unit took the last frame, the
// moment it holds the final value (the simulator's log, to the millisecond;
// below zero with threaded = 0, where each step waits for its frame).
// meter_ticks_s: the meters' ticks per second while dragging.
void BM_OnLineDragStep(benchmark::State& state)
{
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
        thread = std::make_unique<CLinkThread>(link, CLinkThread::PortHandOver::LinkPort);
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
    // The meters' ticks during the drag, to show they ran beside it.
    int meterTicks = 0;
    if (auto* meterTimer = page->findChild<QTimer*>(QStringLiteral("meterTimer")))
        QObject::connect(meterTimer, &QTimer::timeout, page, [&meterTicks] { ++meterTicks; });
    const auto firstStep = std::chrono::steady_clock::now();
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
    state.counters["meter_ticks_s"] =
        meterTicks / std::max(1e-3, std::chrono::duration<double>(lastStep - firstStep).count());
    if (LinkWorker* worker = link.Worker())
        worker->WaitIdle();
    state.counters["lag_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastStep).count();
    // The simulator stamps its log with the same monotonic clock.
    const std::vector<nlohmann::json> writes = sim.Received("write");
    if (!writes.empty()) {
        const auto lastStepMs = std::chrono::duration<double, std::milli>(lastStep.time_since_epoch()).count();
        state.counters["unit_ms"] = writes.back().value("t", 0.0) - lastStepMs;
    }
    SendMouse(page, QEvent::MouseButtonRelease, handle, Qt::LeftButton, Qt::NoButton);
    sheet.reset();
    doc.SetParamSink(nullptr);
    thread.reset();
    link.SetOnline(false);
    link.ClosePort();
}

// The sheet open on line against korvel-unitsim at 38400 baud, replying at
// the wire's pace, with the page's meters running and nobody touching
// anything: each iteration runs the window's event loop for two seconds and
// reports busy_pct, the share of that time the window's thread was working
// (painting meters, polling, waiting on the port), and paints_s, widgets
// painted per second. threaded as for the drag; with moving=1 the unit's
// levels change with every reading, across the meters' scale, as they do
// with programme on the outputs.
void BM_OnLineIdle(benchmark::State& state)
{
    DisplayOptions display;
    QTemporaryDir dir;
    std::vector<std::string> simArgs{"--pace"};
    if (state.range(1) != 0) {
        const QString scenario = dir.filePath(QStringLiteral("levels.json"));
        std::ofstream(scenario.toStdString())
            << R"({"levels": [[120, 140], [112, 146], [131, 127], [104, 151], [125, 117], [140, 109], [116, 134]]})";
        simArgs.insert(simArgs.end(), {"--scenario", scenario.toStdString()});
    }
    UnitSimProcess sim(simArgs, false);
    if (!sim.Started()) {
        state.SkipWithError("korvel-unitsim did not start");
        return;
    }
    CKorvelerDoc doc;
    doc.OnNewDocument();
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
        thread = std::make_unique<CLinkThread>(link, CLinkThread::PortHandOver::LinkPort);
    CUnitParamSink sink(link);
    doc.SetParamSink(&sink);
    auto sheet = CreateUnitSheet(doc, link, display);
    sheet->show();
    BusyMeter meter;
    // The meters' first tick comes 500 ms after the page is shown.
    meter.RunFor(700);
    std::vector<double> shares;
    const long paints0 = meter.Paints();
    for (auto _ : state)
        shares.push_back(meter.RunFor(2000));
    state.counters["paints_s"] =
        static_cast<double>(meter.Paints() - paints0) / (2.0 * static_cast<double>(shares.size()));
    double sum = 0.0;
    for (double v : shares)
        sum += v;
    state.counters["busy_pct"] = shares.empty() ? 0.0 : sum / static_cast<double>(shares.size());
    state.counters["busy_pct_max"] = shares.empty() ? 0.0 : *std::max_element(shares.begin(), shares.end());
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
    ->Args({1920, 1080, 0, 1})
    ->Args({1920, 1080, 1, 1})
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

BENCHMARK(BM_OnLineIdle)
    ->ArgNames({"threaded", "moving"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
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
