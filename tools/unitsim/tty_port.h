#pragma once
// A byte port on a POSIX terminal device, for programs and benchmarks that
// talk to a unit (real or korvel-unitsim) without the Qt adapter. Port index
// n opens the n-th device of the list it was given.
#include <string>
#include <vector>

#include "comms/byte_port.h"

namespace unitsim {

class TtyPort final : public IBytePort {
public:
    explicit TtyPort(std::vector<std::string> devices) : m_devices(std::move(devices)) {}
    ~TtyPort() override { Close(); }
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    PortError Open(int portIndex, int baud) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    void DiscardInput() override;
    std::size_t Write(const std::uint8_t* data, std::size_t n, int totalMs) override;
    std::size_t Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs) override;

private:
    std::vector<std::string> m_devices;
    int m_fd = -1;
};

} // namespace unitsim
