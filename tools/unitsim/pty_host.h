#pragma once
// Serves a SimUnit on a pseudo-terminal: the host program opens the slave
// side as its serial port. The line speed the host sets there is read back
// from the terminal settings, so the unit hears only the speed it is set to,
// and with pacing every byte takes the time it would take on a real wire.
// Faults can be injected between the unit and the line.
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tools/unitsim/frame_parser.h"
#include "tools/unitsim/sim_unit.h"

namespace unitsim {

struct HostOptions {
    std::string linkPath;  // symbolic link kept to the device, removed on exit
    std::string logPath;   // one JSON line per frame
    std::string statePath; // state dump after every applied frame and on SIGUSR1
    bool pace = false;     // emulate the wire time of the speed the host set
    int dropEvery = 0;     // no reply to every Nth frame
    int corruptEvery = 0;  // one byte of every Nth reply altered
    int corruptByte = 0;   // which byte of the reply (clamped to its length)
    int strayEvery = 0;    // a stray byte before every Nth reply
    int lateEvery = 0;     // every Nth reply held back by lateMs
    int lateMs = 3000;
    int hangupAfter = 0; // N frames are answered; the line drops when the next one arrives
};

// Line speed in baud of a terminal's output speed code; 0 when unknown.
int SpeedToBaud(unsigned speedCode);

class PtyHost {
public:
    PtyHost(SimUnit& unit, const HostOptions& options);
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    // Creates the pseudo-terminal (and the link). False with a reason on failure.
    bool Open(std::string& error);
    const std::string& DevicePath() const { return m_device; }

    // Serves until stop becomes non-zero or the unit hangs up. dumpState is
    // cleared after each dump it asks for. Returns 0, or 1 on a line failure.
    int Run(volatile std::sig_atomic_t& stop, volatile std::sig_atomic_t& dumpState);

    // Line speed the host has set on its side now.
    int LineBaud() const;

    void Close();

private:
    void Process(const ParsedFrame& frame);
    // Applies the timeline's steps that have come due.
    void PlayTimeline(std::int64_t nowMs);
    void SendReply(std::vector<std::uint8_t> reply, const char* what);
    void WritePaced(const std::vector<std::uint8_t>& bytes);
    void DumpState();
    void Log(const std::string& line);
    std::int64_t NowMs() const;
    double ByteMicros() const;

    SimUnit& m_unit;
    HostOptions m_opt;
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
    bool m_linked = false;
    std::ofstream m_log;
    FrameParser m_parser;
    int m_frames = 0;
    bool m_hungUp = false;
    std::int64_t m_lastByteMs = 0;
    std::int64_t m_inboundDoneUs = 0; // when the last byte read would have finished on the wire
    TimelinePlayer m_timeline;
    std::int64_t m_startMs = 0; // when the unit began to serve: time 0 of its timeline
};

} // namespace unitsim
