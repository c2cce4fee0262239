/*
 * Runs the two window-less commands. RunWatch blocks the stop and reload signals, loads the rack
 * file into a Watch and starts one UnitPoller per unit, each on its own QThread; the main thread
 * then sits in sigwaitinfo. SIGHUP stops every poller, collects their UnitRecords by unit name,
 * rereads the file and starts new pollers with those records; SIGTERM or SIGINT stops them for
 * good. Each poller loops: search, poll, turn the reading into events through its UnitWatch,
 * report them, then write the day log and the Prometheus file. RunCheck does one identify and poll
 * on a port and prints the judged line.
 */
#include "diag/watch_runner.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <pthread.h>

#include "comms/port_name.h"
#include "comms/qt/port_factory.h"
#include "comms/rack_file.h"
#include "comms/texts/link_texts.h"
#include "diag/core/check_line.h"
#include "diag/core/day_log.h"
#include "diag/core/diag_session.h"
#include "diag/core/event_runner.h"
#include "diag/core/prom_text.h"
#include "diag/core/watch_events.h"

namespace fs = std::filesystem;

namespace {

std::int64_t NowUnix() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The backed-off wait before a lost unit is tried again: 1, 2, 4, then 6
// times the first wait.
constexpr double kRetryBackOffLimit = 6.0;

// The link's speed index of a baud rate; the search starts there.
int BaudIndexOf(std::optional<int> speed)
{
    // With no speed, or a speed that matches none of the kBaudCount rates, the search starts at
    // index 0.
    for (int i = 0; speed && i < kBaudCount; ++i)
        if (BaudFor(i).baud == *speed)
            return i;
    return 0;
}

WatchThresholds ThresholdsOf(const RackAlerts& a) { return {a.temperatureWarn, a.temperatureClear, a.temperatureCrit}; }

// What the watch knows of a unit beyond one run of its poller: a reread
// rack file keeps it for every unit whose name stays.
struct UnitRecord {
    // The alarm state with its latched flags; it survives a reread, so a flag latched before
    // SIGHUP is still there to be acknowledged.
    UnitWatch watch;
    // Kept across reloads and replaced only when its folder changes; it stays empty only until a
    // poller is built.
    std::optional<DayLog> dayLog;
    // Time of the last good poll, handed to the Prometheus file.
    std::optional<std::int64_t> lastSuccess;
    // Throttles reading lines to one per logIntervalSeconds.
    std::optional<std::int64_t> lastReadingLogged;
    // Set while the Prometheus file cannot be written, so the failure and the recovery are each
    // printed once, not on every poll.
    bool promFailing = false;
};

// One unit of the rack, polled on its own thread.
class UnitPoller {
public:
    // m_watch binds to m_record.watch after the record is moved in; this relies on m_record being
    // declared before m_watch. Thresholds come from the current rack file on every rebuild, so a
    // reread file's new alert values take effect.
    UnitPoller(const RackUnit& unit, std::string safeName, const WatchOptions& options, UnitRecord record,
               EventRunner* events)
        : m_unit(unit), m_safeName(std::move(safeName)), m_options(options), m_record(std::move(record)),
          m_watch(m_record.watch), m_events(events)
    {
        m_watch.SetThresholds(ThresholdsOf(unit.alerts));
        const std::string folder =
            options.logDir.empty() ? std::string() : (fs::path(options.logDir) / m_safeName).string();
        // An unchanged folder keeps the old day log and its failure state; an empty logDir gives
        // an empty folder.
        if (!m_record.dayLog || m_record.dayLog->Folder() != folder)
            m_record.dayLog.emplace(folder, options.keepDays);
    }

    void Start()
    {
        // The new thread inherits the signal mask of the thread that starts it, which RunWatch has
        // already blocked.
        m_thread.reset(QThread::create([this] { Run(); }));
        m_thread->start();
    }
    // The flag is set under the same mutex Wait's predicate reads, and the notify cuts a sleeping
    // poller's interval or retry wait short.
    void RequestStop()
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    // Must come before TakeRecord: Run writes m_record until it returns.
    void Join()
    {
        if (m_thread)
            m_thread->wait();
    }
    const std::string& Name() const { return m_unit.name; }
    UnitRecord TakeRecord() { return std::move(m_record); }

private:
    void Run();
    bool Connect(CDiagSession& session);
    bool Poll(CDiagSession& session);
    void Report(const std::vector<WatchEvent>& events, std::int64_t now);
    void WriteFiles(std::int64_t now, bool readingDue);
    // Waits up to seconds; false when the watch is stopping.
    bool Wait(double seconds)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wake-ups and a stop requested before the wait began.
        m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stop; });
        return !m_stop;
    }
    bool Stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    RackUnit m_unit;
    std::string m_safeName;
    // Points at the options RunWatch was given; every poller is joined before RunWatch returns.
    const WatchOptions& m_options;
    UnitRecord m_record;
    UnitWatch& m_watch;
    EventRunner* m_events;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

void UnitPoller::Run()
{
    // The rack file was checked when read: its port names parse.
    const PortName portName = ParsePortName(m_unit.port);
    // Declared outside the loop because the link holds only a raw pointer to it.
    std::unique_ptr<IBytePort> port;
    SerialLink link;
    ResetDiagnosticLink(link);
    // The rack file names no margin: the command line's holds for every unit.
    link.SetReplyMarginMs(m_options.replyMarginMs);
    CDiagSession session(link, SessionScope::OwnUnit);
    double retry = m_options.retrySeconds;
    bool connected = false;
    while (!Stopping()) {
        if (!connected) {
            // A new port for every search: a "COM n" plugged in since, or a
            // server that went away, is looked up afresh.
            link.ClosePort();
            link.SetPort(nullptr);
            port = MakeBytePort(portName);
            link.SetPort(port.get());
            link.SetBaudIndex(BaudIndexOf(m_unit.speed));
            connected = session.OnConnect(0) == IdentifyResult::Ok;
        }
        const std::int64_t now = NowUnix();
        if (connected && Poll(session)) {
            // Set before Report and WriteFiles so the Prometheus file written below carries this
            // poll's time.
            m_record.lastSuccess = now;
            Report(m_watch.OnReading(ReadingFromSnapshot(session.Snapshot())), now);
            WriteFiles(now, true);
            // A success resets the back-off, so the next loss starts again at the first wait.
            retry = m_options.retrySeconds;
            if (!Wait(m_options.intervalSeconds))
                break;
            continue;
        }
        // A poll that failed is given one more chance at once: a new search,
        // which itself tries three times, before the unit counts as lost.
        if (connected) {
            connected = false;
            continue;
        }
        link.ClosePort();
        Report(m_watch.OnLost(), now);
        WriteFiles(now, false);
        if (!Wait(retry))
            break;
        // With retrySeconds 5 the waits run 5, 10, 20, 30, 30 seconds: doubling, capped at 6 times
        // the first.
        retry = std::min(retry * 2.0, m_options.retrySeconds * kRetryBackOffLimit);
    }
    link.ClosePort();
    link.SetPort(nullptr);
    // A last Prometheus file with readingDue false; no reading line is added.
    WriteFiles(NowUnix(), false);
}

bool UnitPoller::Poll(CDiagSession& session)
{
    // Temperatures, status and levels make a reading; on-times and the error
    // log keep their last values when their long replies do not come.
    if (!session.QueryTemperatures() || !session.QueryStatus() || !session.QueryLevels())
        return false;
    session.QueryOnTimes();
    session.QueryErrorLog();
    return true;
}

void UnitPoller::Report(const std::vector<WatchEvent>& events, std::int64_t now)
{
    for (const WatchEvent& e : events) {
        std::fprintf(stderr, "korvel-diagnostic: %s: %s: %s\n", m_unit.name.c_str(), WatchEventName(e.kind),
                     e.detail.c_str());
        if (!m_options.logDir.empty()) {
            // Only the start of a failure is printed here; the recovery message comes from
            // WriteFiles.
            if (m_record.dayLog->Append(now, EventLine(now, e)) == DayLogNews::StartedFailing)
                std::fprintf(stderr, "korvel-diagnostic: %s: cannot write the day log in %s: %s; polling goes on\n",
                             m_unit.name.c_str(), m_record.dayLog->Folder().c_str(),
                             SaveFailureText(m_record.dayLog->LastFailure()).c_str());
        }
        if (m_events)
            m_events->Post(m_unit.name, WatchEventName(e.kind), e.detail, IsoTimeUtc(now));
    }
}

void UnitPoller::WriteFiles(std::int64_t now, bool readingDue)
{
    // A reading line needs a successful poll, a reading and logIntervalSeconds since the last
    // line; the first reading is logged at once. With intervals 5 and 60, about every twelfth poll
    // writes one.
    if (!m_options.logDir.empty() && readingDue && m_watch.LastReading() &&
        (!m_record.lastReadingLogged ||
         now - *m_record.lastReadingLogged >= static_cast<std::int64_t>(m_options.logIntervalSeconds))) {
        // Stamped before Append, so a failing day log is not retried on every poll.
        m_record.lastReadingLogged = now;
        const DayLogNews news =
            m_record.dayLog->Append(now, ReadingLine(now, *m_watch.LastReading(), m_watch.LatchedFlags()));
        if (news == DayLogNews::StartedFailing)
            std::fprintf(stderr, "korvel-diagnostic: %s: cannot write the day log in %s: %s; polling goes on\n",
                         m_unit.name.c_str(), m_record.dayLog->Folder().c_str(),
                         SaveFailureText(m_record.dayLog->LastFailure()).c_str());
        else if (news == DayLogNews::Recovered)
            std::fprintf(stderr, "korvel-diagnostic: %s: the day log is written again\n", m_unit.name.c_str());
    }
    if (m_options.textfileDir.empty())
        return;
    // Written on every pass, lost ones included, so the file shows the unit down.
    PromUnitState state{m_unit.name, m_watch.Up(), m_watch.LastReading(), m_watch.LatchedFlags(), m_record.lastSuccess};
    const std::string path = (fs::path(m_options.textfileDir) / PromFileName(m_safeName)).string();
    // Read every few seconds and kept by nobody: no flush to the disk each time.
    const SaveResult saved = SaveFileAtomically(path, PromText(state), SaveDurability::Unsynced);
    if (!saved.Ok() && !m_record.promFailing)
        std::fprintf(stderr, "korvel-diagnostic: %s: cannot write %s: %s; polling goes on\n", m_unit.name.c_str(),
                     path.c_str(), SaveFailureText(saved).c_str());
    else if (saved.Ok() && m_record.promFailing)
        std::fprintf(stderr, "korvel-diagnostic: %s: %s is written again\n", m_unit.name.c_str(), path.c_str());
    m_record.promFailing = !saved.Ok();
}

// The running watch: its pollers, rebuilt when the rack file is read again.
class Watch {
public:
    explicit Watch(const WatchOptions& options) : m_options(options)
    {
        // One runner shared by every poller, and posted to from their threads.
        if (!options.onEvent.empty())
            m_events = std::make_unique<EventRunner>(options.onEvent, options.environment);
    }

    bool Load(std::string& error)
    {
        // On an error m_rack is left as it was, which is what lets Reload go on with the old rack.
        const RackReadResult r = ReadRackFile(m_options.rackPath);
        if (r.error != RackError::None) {
            error = RackErrorText(r, m_options.rackPath);
            return false;
        }
        m_rack = r.rack;
        return true;
    }

    void Start(std::map<std::string, UnitRecord> previous)
    {
        std::vector<std::string> names;
        for (const RackUnit& u : m_rack.units)
            names.push_back(u.name);
        const std::vector<std::string> safe = FileSafeNames(names);
        for (std::size_t i = 0; i < m_rack.units.size(); ++i) {
            // Records are matched by unit name: a new or renamed unit starts fresh, and records of
            // units no longer in the file are dropped with previous.
            auto old = previous.find(m_rack.units[i].name);
            UnitRecord record = old != previous.end() ? std::move(old->second) : UnitRecord();
            m_pollers.push_back(
                std::make_unique<UnitPoller>(m_rack.units[i], safe[i], m_options, std::move(record), m_events.get()));
        }
        for (auto& p : m_pollers)
            p->Start();
    }

    // Every poller is asked to stop before any is joined, so they wind down together rather than
    // one after another.
    std::map<std::string, UnitRecord> Stop()
    {
        for (auto& p : m_pollers)
            p->RequestStop();
        std::map<std::string, UnitRecord> states;
        for (auto& p : m_pollers) {
            p->Join();
            // With two units of the same name, emplace keeps the first one's record.
            states.emplace(p->Name(), p->TakeRecord());
        }
        m_pollers.clear();
        return states;
    }

    void Reload()
    {
        std::map<std::string, UnitRecord> states = Stop();
        std::string error;
        if (!Load(error))
            std::fprintf(stderr, "korvel-diagnostic: %s; the rack as it was is watched on\n", error.c_str());
        // Flags are acknowledged even when the reread failed.
        for (auto& [name, record] : states)
            record.watch.Acknowledge();
        std::fprintf(stderr, "korvel-diagnostic: rack file read again, latched flags acknowledged\n");
        Start(std::move(states));
    }

    void Finish()
    {
        // Pollers are stopped first so nothing posts to the event runner after it finishes.
        Stop();
        if (m_events)
            m_events->Finish();
    }

private:
    const WatchOptions& m_options;
    RackFile m_rack;
    std::unique_ptr<EventRunner> m_events;
    std::vector<std::unique_ptr<UnitPoller>> m_pollers;
};

bool PrepareFolders(const WatchOptions& o, std::string& error)
{
    std::error_code ec;
    // The textfile folder must already exist; only the log folder is created.
    if (!o.textfileDir.empty() && !fs::is_directory(o.textfileDir, ec)) {
        error = "the textfile folder " + o.textfileDir + " does not exist";
        return false;
    }
    // create_directories returns false for a folder that already exists, so is_directory decides
    // then.
    if (!o.logDir.empty() && !fs::create_directories(o.logDir, ec) && !fs::is_directory(o.logDir)) {
        error = "cannot make the log folder " + o.logDir + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

int RunWatch(const WatchOptions& options)
{
    std::string error;
    if (!PrepareFolders(options, error)) {
        std::fprintf(stderr, "korvel-diagnostic: %s\n", error.c_str());
        return 2;
    }
    // Signals are taken by this thread alone, by sigtimedwait; every thread
    // started from here inherits the mask.
    sigset_t stopAndReload;
    sigemptyset(&stopAndReload);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopAndReload, s);
    // Blocked before the Watch and its threads exist, so every thread they start inherits the
    // mask; unblocked, these signals would take their default action instead of reaching
    // sigwaitinfo.
    pthread_sigmask(SIG_BLOCK, &stopAndReload, nullptr);

    Watch watch(options);
    if (!watch.Load(error)) {
        std::fprintf(stderr, "korvel-diagnostic: %s\n", error.c_str());
        return 2;
    }
    watch.Start({});
    for (;;) {
        // An interrupted wait returns -1 and any other value just loops.
        const int s = sigwaitinfo(&stopAndReload, nullptr);
        if (s == SIGHUP) {
            watch.Reload();
        } else if (s == SIGTERM || s == SIGINT) {
            break;
        }
    }
    watch.Finish();
    return 0;
}

int RunCheck(const std::string& portText, int warn, int crit, int replyMarginMs)
{
    const PortName portName = ParsePortName(portText);
    // The default result; it stands only when the port name does not parse.
    CheckResult result = CheckUnknown("port " + portText + ": " + PortNameErrorText(portName.error));
    if (portName.Ok()) {
        const std::unique_ptr<IBytePort> port = MakeBytePort(portName);
        SerialLink link;
        link.SetPort(port.get());
        ResetDiagnosticLinkValues(link);
        link.SetReplyMarginMs(replyMarginMs);
        CDiagSession session(link);
        if (session.DiagIdentify() != IdentifyResult::Ok) {
            result = CheckUnknown(std::string(kUnitNotFoundText) + " on " + portText);
        } else if (!session.QueryTemperatures() || !session.QueryStatus()) {
            result = CheckUnknown("no reply from the unit on " + portText);
        } else {
            session.QueryAmplifierName();
            const UnitSnapshot& s = session.Snapshot();
            std::string name = UnitTextToUtf8(s.amplifierName);
            // Drops leading spaces; a name of only spaces becomes empty, since find_first_not_of
            // gives npos.
            name.erase(0, name.find_first_not_of(' '));
            result = JudgeCheck({name, s.temperatures, s.statusFlags}, warn, crit);
        }
        link.ClosePort();
    }
    std::printf("%s\n", result.line.c_str());
    // The state's value is the exit status.
    return static_cast<int>(result.state);
}
