#pragma once
// The serial line as the link sees it: a small opaque byte port in the manner
// of libserialport (open at a speed, close, discard input, write, read with a
// total and an inter-byte time-out), and a clock. The link never touches the
// operating system itself: the program hands it a QSerialPort adapter, tests
// hand it a scripted port that runs on a virtual clock, so every time-out can
// be checked to the millisecond without waiting.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

// Everything that can go wrong when a port is opened. Reads and writes report
// only how many bytes moved; a short count is their failure.
enum class PortError {
    Ok = 0,
    NoDevice,     // no device behind this port index
    Busy,         // the device is held by another program
    NoPermission, // the user may not open the device
    Settings,     // opened, but the line settings could not be read or written; closed again
    Io,           // any other failure of the operating system
    // Network serial servers (rfc2217:// and socket:// ports):
    HostNotFound, // the host name does not resolve
    NoServer,     // nothing listens at that address, or it cannot be reached
    NoAnswer,     // connected, but the server did not answer in time
    NotRfc2217,   // the server refused serial control (no RFC 2217)
};

class IBytePort {
public:
    virtual ~IBytePort() = default;

    // Opens the device standing for 0-based port index portIndex ("COM n+1")
    // for exclusive reading and writing, and sets baud, 8 data bits, no
    // parity, one stop bit, no flow control of any kind and RTS held on; DTR
    // and every other line setting stay as the driver has them. On any
    // failure the device is left closed.
    virtual PortError Open(int portIndex, int baud) = 0;

    // Waits until queued output has left, then closes. Harmless when closed.
    virtual void Close() = 0;

    virtual bool IsOpen() const = 0;

    // Throws away every byte that has arrived and not been read yet.
    virtual void DiscardInput() = 0;

    // Writes n bytes, giving up after totalMs milliseconds (0: no limit).
    // Returns how many bytes were accepted; 0 when the port is closed.
    virtual std::size_t Write(const std::uint8_t* data, std::size_t n, int totalMs) = 0;

    // Reads up to n bytes into dst. Returns once n bytes are in, or when
    // totalMs have passed since the call (0: no total limit), or when, after
    // the first byte, no further byte came within intervalMs (0: no interval
    // limit) - the serial driver's read time-outs. Returns the count read;
    // 0 when the port is closed.
    virtual std::size_t Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs) = 0;

    // The line speed is the far end's (a raw TCP serial server): Open's baud
    // changes nothing, so searching for the unit's speed is pointless.
    virtual bool SpeedSetByServer() const { return false; }
    // Round trip to a network serial server measured when the port opened, in
    // ms (0 for a local device); Read already allows it on top of its time-outs.
    virtual int RoundTripMs() const { return 0; }
};

// Milliseconds on a monotonic time line, and a way to let time pass.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// The real clock.
class SteadyClock final : public IClock {
public:
    std::int64_t NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
