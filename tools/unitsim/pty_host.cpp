#include "tools/unitsim/pty_host.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "base/safe_save.h"
#include "tools/unitsim/sim_json.h"

namespace unitsim {

namespace {
// A start byte no host expects as a reply: it cannot pass for a lead byte.
constexpr std::uint8_t kStrayByte = 0x00;
// Bits per character on the wire: start bit, 8 data bits, stop bit.
constexpr double kBitsPerChar = 10.0;

std::int64_t SteadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepUntilMicros(std::int64_t t)
{
    const std::int64_t now = SteadyMicros();
    if (t > now)
        std::this_thread::sleep_for(std::chrono::microseconds(t - now));
}

bool Every(int n, int count) { return n > 0 && count % n == 0; }
} // namespace

int SpeedToBaud(unsigned code)
{
    switch (code) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

PtyHost::PtyHost(SimUnit& unit, const HostOptions& options)
    : m_unit(unit), m_opt(options), m_timeline(unit.GetScenario())
{
}

PtyHost::~PtyHost() { Close(); }

bool PtyHost::Open(std::string& error)
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        error = std::string("openpty failed: ") + std::strerror(errno);
        return false;
    }
    m_device = name;
    // Raw until the host sets its own line settings: no echo, no translation.
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(m_slave, TCSANOW, &t);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The slave stays open here as well, so the master keeps working while
    // the host closes and reopens its port (as it does when hunting speeds).

    if (!m_opt.linkPath.empty()) {
        struct stat st {};
        if (lstat(m_opt.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(m_opt.linkPath.c_str());
        if (symlink(m_device.c_str(), m_opt.linkPath.c_str()) != 0) {
            error = "cannot create link " + m_opt.linkPath + ": " + std::strerror(errno);
            return false;
        }
        m_linked = true;
    }
    if (!m_opt.logPath.empty()) {
        m_log.open(m_opt.logPath, std::ios::out | std::ios::trunc);
        if (!m_log) {
            error = "cannot write log " + m_opt.logPath;
            return false;
        }
    }
    DumpState();
    m_startMs = NowMs();
    return true;
}

void PtyHost::Close()
{
    if (m_linked) {
        unlink(m_opt.linkPath.c_str());
        m_linked = false;
    }
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    m_master = m_slave = -1;
    if (m_log.is_open())
        m_log.close();
}

int PtyHost::LineBaud() const
{
    termios t{};
    if (m_slave < 0 || tcgetattr(m_slave, &t) != 0)
        return 0;
    return SpeedToBaud(cfgetospeed(&t));
}

std::int64_t PtyHost::NowMs() const { return SteadyMicros() / 1000; }

double PtyHost::ByteMicros() const
{
    const int baud = LineBaud();
    return baud > 0 ? kBitsPerChar * 1e6 / baud : 0.0;
}

void PtyHost::Log(const std::string& line)
{
    if (m_log.is_open()) {
        m_log << line << '\n';
        m_log.flush();
    }
}

void PtyHost::DumpState()
{
    if (m_opt.statePath.empty())
        return;
    // A reader never sees half a dump; a dump that cannot be written is said
    // at once, not found out later as a stale file. The dump comes before the
    // reply, so it does not wait for the disk.
    if (const SaveResult saved =
            SaveFileAtomically(m_opt.statePath, StateJson(m_unit, LineBaud()), SaveDurability::Unsynced);
        !saved.Ok())
        std::fprintf(stderr, "korvel-unitsim: cannot write the state to %s: %s\n", m_opt.statePath.c_str(),
                     SaveFailureText(saved).c_str());
}

int PtyHost::Run(volatile std::sig_atomic_t& stop, volatile std::sig_atomic_t& dumpState)
{
    std::vector<ParsedFrame> frames;
    std::uint8_t buf[4096];
    while (!stop && !m_hungUp) {
        if (dumpState) {
            dumpState = 0;
            DumpState();
        }
        pollfd p{m_master, POLLIN, 0};
        const int r = poll(&p, 1, 20);
        if (r < 0 && errno != EINTR)
            return 1;
        const std::int64_t now = NowMs();
        PlayTimeline(now);
        if (!m_parser.Idle() && now - m_lastByteMs > kFrameGapMs) {
            m_parser.Flush(frames);
        }
        if (r > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(m_master, buf, sizeof buf);
            if (n > 0) {
                m_lastByteMs = now;
                const double byteUs = ByteMicros();
                m_inboundDoneUs = std::max<std::int64_t>(m_inboundDoneUs, SteadyMicros());
                for (ssize_t i = 0; i < n && !m_hungUp; ++i) {
                    m_inboundDoneUs += static_cast<std::int64_t>(byteUs);
                    m_parser.Feed(buf[i], frames);
                    for (const ParsedFrame& f : frames)
                        if (!m_hungUp)
                            Process(f);
                    frames.clear();
                }
            }
        }
        for (const ParsedFrame& f : frames)
            if (!m_hungUp)
                Process(f);
        frames.clear();
    }
    return 0;
}

void PtyHost::PlayTimeline(std::int64_t nowMs)
{
    for (const ScenarioStep& step : m_timeline.Due(static_cast<double>(nowMs - m_startMs) / 1000.0)) {
        m_unit.Apply(step);
        char line[160];
        std::snprintf(line, sizeof line, "{\"t\":%lld,\"dir\":\"timeline\",\"at\":%g,\"silent\":%s}",
                      static_cast<long long>(nowMs), step.atSeconds, m_unit.Silent() ? "true" : "false");
        Log(line);
    }
}

void PtyHost::Process(const ParsedFrame& frame)
{
    if (m_opt.hangupAfter > 0 && m_frames >= m_opt.hangupAfter && frame.verdict != FrameVerdict::Stray) {
        // The frame after the last answered one finds the line gone: closing
        // our side drops it, and the host's reads and writes fail from here.
        Log(ReplyLogLine("hangup", frame.bytes, NowMs()));
        close(m_master);
        close(m_slave);
        m_master = m_slave = -1;
        m_hungUp = true;
        return;
    }
    const int baud = LineBaud();
    HandleResult res = m_unit.Handle(frame, baud);
    // A frame's line (its bytes in hex, its decoded words) is the dearest
    // step of a frame: built only when there is a log to take it.
    if (m_log.is_open())
        Log(FrameLogLine(res.record, NowMs()));
    if (res.record.applied)
        DumpState();
    if (frame.verdict == FrameVerdict::Stray)
        return;
    ++m_frames;
    if (m_opt.pace)
        SleepUntilMicros(m_inboundDoneUs); // the frame has only now fully arrived
    if (!res.reply.empty()) {
        if (Every(m_opt.dropEvery, m_frames))
            Log(ReplyLogLine("dropped", res.reply, NowMs()));
        else
            SendReply(std::move(res.reply), frame.bytes[0] == kWrite ? "ack" : "reply");
    }
}

void PtyHost::SendReply(std::vector<std::uint8_t> reply, const char* what)
{
    if (Every(m_opt.corruptEvery, m_frames)) {
        const std::size_t k =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(0, m_opt.corruptByte)), reply.size() - 1);
        reply[k] ^= 0x01;
        Log(ReplyLogLine("corrupted", reply, NowMs()));
    }
    if (Every(m_opt.strayEvery, m_frames)) {
        reply.insert(reply.begin(), kStrayByte);
        Log(ReplyLogLine("stray", reply, NowMs()));
    }
    if (Every(m_opt.lateEvery, m_frames)) {
        Log(ReplyLogLine("late", reply, NowMs()));
        std::this_thread::sleep_for(std::chrono::milliseconds(m_opt.lateMs));
    }
    WritePaced(reply);
    Log(ReplyLogLine(what, reply, NowMs()));
}

void PtyHost::WritePaced(const std::vector<std::uint8_t>& bytes)
{
    const double byteUs = m_opt.pace ? ByteMicros() : 0.0;
    const std::int64_t start = SteadyMicros();
    std::size_t sent = 0;
    while (sent < bytes.size() && m_master >= 0) {
        std::size_t due = bytes.size();
        if (byteUs > 0.0) {
            // Bytes leave one character time apart; write whatever is due by now.
            due = std::min(bytes.size(),
                           static_cast<std::size_t>(static_cast<double>(SteadyMicros() - start) / byteUs) + 1);
            if (due <= sent) {
                SleepUntilMicros(start + static_cast<std::int64_t>(static_cast<double>(sent) * byteUs));
                continue;
            }
        }
        const ssize_t n = write(m_master, bytes.data() + sent, due - sent);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (byteUs > 0.0)
        SleepUntilMicros(start + static_cast<std::int64_t>(static_cast<double>(bytes.size()) * byteUs));
}

} // namespace unitsim
