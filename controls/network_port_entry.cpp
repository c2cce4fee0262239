/*
 * Builds the network half of a port dialog and converts between its fields and a server URL.
 * SetServer parses a URL into host, TCP port and protocol. Server builds the URL back from the
 * trimmed host, the port box and the protocol list, and Problem parses that result again to say
 * why it cannot be used. The protocol list also drives the speed note and the ProtocolChanged
 * signal, while the reply margin box is set and read on its own, apart from the server fields.
 */
#include "controls/network_port_entry.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "comms/port_name.h"
#include "comms/serial_link.h"
#include "comms/texts/link_texts.h"
#include "controls/dialog_units.h"

namespace {
// ser2net's and most serial servers' first port.
constexpr int kDefaultTcpPort = 2000;

std::string UrlOf(const std::string& host, int tcpPort, bool raw)
{
    // An IPv6 address goes in brackets, as in every URL.
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(raw ? "socket://" : "rfc2217://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(tcpPort);
}
} // namespace

CNetworkPortEntry::CNetworkPortEntry(QWidget* parent) : QWidget(parent)
{
    // The positions below are in dialog units of the parent's font, or of the widget's own font
    // when it has no parent.
    CDialogLayout layout(this, BaseUnitsOfFont(parent ? parent->font() : font()));
    m_group = layout.Place(new QGroupBox(QStringLiteral("Network serial server"), this), 0, 0, kWidth, 58);

    // The server's fields sit in the group (at 0,0), so that disabling it disables them all.
    layout.Place(new QLabel(QStringLiteral("Host:"), m_group), 7, 14, 22, 8);
    m_host = layout.Place(new QLineEdit(m_group), 32, 12, 92, 13);
    m_host->setObjectName(QStringLiteral("networkHost"));
    m_host->setPlaceholderText(QStringLiteral("name or address"));
    layout.Place(new QLabel(QStringLiteral("Port:"), m_group), 130, 14, 18, 8);
    m_tcpPort = layout.Place(new QSpinBox(m_group), 149, 12, 32, 13);
    m_tcpPort->setObjectName(QStringLiteral("networkTcpPort"));
    m_tcpPort->setRange(1, 65535);
    m_tcpPort->setValue(kDefaultTcpPort);
    m_tcpPort->setButtonSymbols(QAbstractSpinBox::NoButtons);

    layout.Place(new QLabel(QStringLiteral("Protocol:"), m_group), 7, 31, 30, 8);
    m_protocol = layout.Place(new QComboBox(m_group), 39, 29, 85, 13);
    m_protocol->setObjectName(QStringLiteral("networkProtocol"));
    m_protocol->addItem(QStringLiteral("RFC 2217"));
    m_protocol->addItem(QStringLiteral("Raw TCP"));
    m_speedNote = layout.Place(new QLabel(QStringLiteral("speed set by the server"), m_group), 7, 45, 174, 8);
    m_speedNote->setObjectName(QStringLiteral("speedNote"));
    m_speedNote->setVisible(false);

    layout.Place(new QLabel(QStringLiteral("Reply margin:"), this), 0, 64, 48, 8);
    m_margin = layout.Place(new QSpinBox(this), 50, 62, 46, 13);
    m_margin->setObjectName(QStringLiteral("replyMargin"));
    m_margin->setRange(0, kMaxReplyMarginMs);
    m_margin->setSingleStep(50);
    m_margin->setSuffix(QStringLiteral(" ms"));
    m_margin->setToolTip(QStringLiteral("Added to every reply time-out, for slow adapters and far servers."));
    layout.Place(new QLabel(QStringLiteral("on every reply time-out"), this), 100, 64, 88, 8);

    // This runs on every change of the protocol, including one made by SetServer, so the note and
    // any speed list in the dialog follow a preset value as well as a click.
    connect(m_protocol, &QComboBox::currentIndexChanged, this, [this](int position) {
        m_speedNote->setVisible(position == kRawTcp);
        emit ProtocolChanged(position);
    });
    resize(layout.ToPixels(0, 0, kWidth, kHeight).size());
}

void CNetworkPortEntry::SetServer(const std::string& url)
{
    // A URL that fails to parse or names no network server clears the host and returns the port to
    // 2000 and the protocol to RFC 2217.
    const PortName name = ParsePortName(url);
    const bool usable = name.Ok() && name.IsNetwork();
    m_host->setText(usable ? QString::fromStdString(name.host) : QString());
    m_tcpPort->setValue(usable ? name.tcpPort : kDefaultTcpPort);
    m_protocol->setCurrentIndex(usable && name.kind == PortKind::RawTcp ? kRawTcp : kRfc2217);
}

std::string CNetworkPortEntry::Server() const
{
    // The host is trimmed and one pair of enclosing brackets is removed, so "[::1]" typed as in a
    // URL becomes "::1" and UrlOf adds the brackets back once; "[]" alone is kept as it is.
    std::string host = m_host->text().trimmed().toStdString();
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty())
        return {};
    return UrlOf(host, m_tcpPort->value(), SpeedSetByServer());
}

QString CNetworkPortEntry::Problem() const
{
    const std::string url = Server();
    if (url.empty())
        return QStringLiteral("Enter the host name or address of the serial server.");
    const PortName name = ParsePortName(url);
    if (!name.Ok())
        return QStringLiteral("The serial server's address is not usable: %1.")
            .arg(QString::fromLatin1(PortNameErrorText(name.error)));
    return {};
}

bool CNetworkPortEntry::SpeedSetByServer() const { return m_protocol->currentIndex() == kRawTcp; }

void CNetworkPortEntry::SetServerEnabled(bool enabled) { m_group->setEnabled(enabled); }

void CNetworkPortEntry::SetReplyMarginMs(int ms) { m_margin->setValue(ms); }

int CNetworkPortEntry::ReplyMarginMs() const { return m_margin->value(); }
