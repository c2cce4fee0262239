#pragma once
// The byte port of a unit behind a network serial server, over QTcpSocket
// and used without an event loop like the serial adapter: every call blocks
// on the calling thread until its bytes have moved or its time-out passed.
//
// Two kinds of server:
//   Rfc2217: the telnet COM-PORT-OPTION; Open sets the server's line to the
//            link's speed and settings and waits for the server to confirm
//            the speed, DiscardInput also purges the server's input buffer.
//   Raw:     plain bytes; the server's line settings hold and Open's speed
//            changes nothing (SpeedSetByServer).
// Open measures the round trip to the server and Read adds it to both of its
// time-outs, so the link's time-outs, made for a cable, hold over the network;
// both also grow by a fixed 50 ms for the server's own handling of the bytes
// (gathering them into packets, scheduling).
// A server that closes the connection ends every read and write at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comms/byte_port.h"
#include "comms/rfc2217.h"

class QObject;
class QTcpSocket;

class QtNetworkPort final : public IBytePort {
public:
    enum class Protocol { Rfc2217, Raw };

    // clock measures the time-outs; nullptr uses the real steady clock.
    QtNetworkPort(Protocol protocol, std::string host, int tcpPort, IClock* clock = nullptr);
    ~QtNetworkPort() override;
    QtNetworkPort(const QtNetworkPort&) = delete;
    QtNetworkPort& operator=(const QtNetworkPort&) = delete;

    // The Qt object behind the port, to hand it to the thread that uses it:
    // the socket of every connection is made as its child.
    QObject* QtObject() const;

    PortError Open(int portIndex, int baud) override;
    void Close() override;
    bool IsOpen() const override;
    void DiscardInput() override;
    std::size_t Write(const std::uint8_t* data, std::size_t n, int totalMs) override;
    std::size_t Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs) override;
    bool SpeedSetByServer() const override { return m_protocol == Protocol::Raw; }
    int RoundTripMs() const override { return m_roundTripMs; }

private:
    PortError Connect();
    PortError Negotiate(int baud);
    // Takes what the socket holds, waiting up to waitMs for something to come
    // (0: no wait). False when the connection is gone.
    bool Pump(int waitMs);
    bool SendWire(const std::vector<std::uint8_t>& wire, int totalMs);

    Protocol m_protocol;
    std::string m_host;
    int m_tcpPort;
    std::unique_ptr<QObject> m_home;
    std::unique_ptr<QTcpSocket> m_socket;
    Rfc2217Codec m_codec;
    std::vector<std::uint8_t> m_data; // serial data received and not read yet
    std::size_t m_dataRead = 0;
    int m_roundTripMs = 0;
    SteadyClock m_steady;
    IClock* m_clock;
};
