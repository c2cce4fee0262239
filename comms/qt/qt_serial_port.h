#pragma once
// The byte port over QSerialPort, used without an event loop: every call
// blocks on the calling thread until its bytes have moved or its time-out
// has passed, as the link expects. A reply is read in blocks: the port
// sleeps for the time the request and the reply take on the line and takes
// what came in one read, rather than waking for every byte; a reply that is
// late is waited for and its rest collected the same way.
#include <memory>
#include <string>

#include "comms/byte_port.h"

class QObject;
class QSerialPort;

class QtSerialPort final : public IBytePort {
public:
    // clock measures the time-outs; nullptr uses the real steady clock.
    explicit QtSerialPort(IClock* clock = nullptr);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    // Opens this device whatever port index is asked for (a --port path of
    // the command-line tool); empty goes back to the port list.
    void SetDeviceOverride(std::string device) { m_override = std::move(device); }
    // The device of the last Open, successful or not.
    const std::string& Device() const { return m_device; }

    // The Qt object behind the port, to hand it to the thread that uses it.
    QObject* QtObject() const;

    PortError Open(int portIndex, int baud) override;
    void Close() override;
    bool IsOpen() const override;
    void DiscardInput() override;
    std::size_t Write(const std::uint8_t* data, std::size_t n, int totalMs) override;
    std::size_t Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs) override;

private:
    struct Moved {
        std::size_t count = 0;
        bool failed = false; // the device went away
    };
    // What has come in, without waiting.
    Moved ReadSome(std::uint8_t* dst, std::size_t n);
    enum class Wait { Ready, TimedOut, Gone };
    // Until a byte is there or ms pass (-1: no limit); Gone when the device
    // went away.
    Wait WaitReadable(int ms);
    // Qt reported more than a time-out (the device went away); clears a
    // time-out.
    bool PortFailed();

    std::unique_ptr<QSerialPort> m_port;
    SteadyClock m_steady;
    IClock* m_clock;
    std::string m_override;
    std::string m_device;
    int m_baud = 0;                // of the open port
    std::int64_t m_lineFreeMs = 0; // when the last write has left the line
};
