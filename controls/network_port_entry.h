#pragma once
// The network entry of both programs' port choice: a unit behind a network
// serial server, named by host, TCP port and protocol (RFC 2217, where we
// set the line speed as on a cable, or raw TCP, where the server's own speed
// holds), and the reply margin that every reply time-out gets for slow
// adapters and far servers, whatever the port.
//
// It lays its fields out in dialog units of its parent's dialog font, in a
// rectangle of kWidth x kHeight dialog units, and keeps no settings itself:
// the dialog around it presets it and reads it back (controls/port_preferences.h).
#include <QWidget>

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class CNetworkPortEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 188; // dialog units
    static constexpr int kHeight = 78;
    static constexpr int kRfc2217 = 0; // positions in the protocol list
    static constexpr int kRawTcp = 1;

    explicit CNetworkPortEntry(QWidget* parent);

    // "rfc2217://HOST:PORT" or "socket://HOST:PORT"; anything else empties
    // the host and leaves port and protocol at their defaults.
    void SetServer(const std::string& url);
    // The server in its URL form; "" while the host is empty.
    std::string Server() const;
    // Why Server() cannot be used ("" when it can): no host, or a host that
    // no host name looks like.
    QString Problem() const;
    // A raw TCP server sets the line speed itself.
    bool SpeedSetByServer() const;

    // The server's fields take input only while the network is the port chosen.
    void SetServerEnabled(bool enabled);

    void SetReplyMarginMs(int ms);
    int ReplyMarginMs() const;

    QLineEdit* HostEdit() const { return m_host; }
    QSpinBox* TcpPortBox() const { return m_tcpPort; }
    QComboBox* ProtocolList() const { return m_protocol; }
    QSpinBox* ReplyMarginBox() const { return m_margin; }

signals:
    // The protocol changed: the dialog may have a speed list to disable.
    void ProtocolChanged(int position);

private:
    QGroupBox* m_group = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_tcpPort = nullptr;
    QComboBox* m_protocol = nullptr;
    QLabel* m_speedNote = nullptr;
    QSpinBox* m_margin = nullptr;
};
