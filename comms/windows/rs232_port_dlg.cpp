/*
 * Holds the port settings dialog. ChoosePort loads the link's and the preferences' current choices
 * into the dialog's public members, showEvent copies them into the widgets, and accept copies the
 * widgets back before closing. The port list holds the serial ports found plus a final "Network"
 * entry. Choosing that entry enables the server fields and can disable the speed list. After
 * acceptance, ChoosePort writes the preferences and applies port and speed to the link while a
 * LinkHold is held.
 */
#include "comms/windows/rs232_port_dlg.h"

#include "comms/link_worker.h"

#include "base/unit_type.h"
#include "base/user_prompt.h"
#include "comms/qt/serial_ports.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "controls/dialog_units.h"
#include "controls/network_port_entry.h"
#include "controls/port_preferences.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Position of an index in a list of count entries, or -1 (no selection) when
// a setting from an older run points outside it.
int ListPosition(int index, int count) { return index >= 0 && index < count ? index : -1; }

} // namespace

CRs232PortDlg::CRs232PortDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("RS232 Port"));
    setModal(true);
    CDialogLayout layout(this);
    layout.SetClientSize(202, 179);

    layout.Place(new QGroupBox(QStringLiteral("Port"), this), 7, 7, 110, 62);
    m_portList = layout.Place(new QComboBox(this), 14, 20, 96, 13);
    m_portList->setObjectName(QString::number(kPortListId));
    // Each entry shows its label and carries the device name as item data, which ShowDevice reads
    // back.
    const std::vector<SerialPortEntry> ports = ListSerialPorts(kPortCount);
    for (const SerialPortEntry& e : ports)
        m_portList->addItem(QString::fromStdString(e.label), QString::fromStdString(e.device));
    m_portList->addItem(QStringLiteral("Network"));
    // The device names make entries wider than the closed list; let the
    // open list show them whole.
    m_portList->view()->setMinimumWidth(m_portList->view()->sizeHintForColumn(0) + 24);
    m_device = layout.Place(new QLabel(this), 14, 38, 96, 26);
    m_device->setWordWrap(true);
    m_device->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_device->setObjectName(QStringLiteral("deviceText"));

    layout.Place(new QGroupBox(QStringLiteral("Baud Rate"), this), 124, 7, 71, 62);
    m_baudList = layout.Place(new QComboBox(this), 131, 20, 57, 13);
    m_baudList->setObjectName(QString::number(kBaudListId));
    // The stored baud setting is an index into this list; for example, index 2 is 9600.
    for (const char* speed : {"2400", "4800", "9600", "19200", "38400", "57600", "115200"})
        m_baudList->addItem(QString::fromLatin1(speed));

    m_network = layout.Place(new CNetworkPortEntry(this), 7, 75, CNetworkPortEntry::kWidth, CNetworkPortEntry::kHeight);

    m_ok = layout.Place(new QPushButton(QStringLiteral("OK"), this), 41, 158, 50, 14);
    m_ok->setDefault(true);
    m_cancel = layout.Place(new QPushButton(QStringLiteral("Cancel"), this), 111, 158, 50, 14);

    connect(m_ok, &QPushButton::clicked, this, &CRs232PortDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CRs232PortDlg::reject);
    // Any change of port, protocol, host or TCP port recomputes which fields are enabled and what
    // the device text says.
    connect(m_portList, &QComboBox::currentIndexChanged, this, &CRs232PortDlg::FollowChoice);
    connect(m_network, &CNetworkPortEntry::ProtocolChanged, this, &CRs232PortDlg::FollowChoice);
    connect(m_network->HostEdit(), &QLineEdit::textChanged, this, &CRs232PortDlg::FollowChoice);
    connect(m_network->TcpPortBox(), &QSpinBox::valueChanged, this, &CRs232PortDlg::FollowChoice);
}

void CRs232PortDlg::showEvent(QShowEvent* event)
{
    m_network->SetServer(m_networkPort);
    m_network->SetReplyMarginMs(m_replyMarginMs);
    // A stored index outside the list becomes -1: with 9 entries, a stored 12 leaves the list with
    // no selection.
    m_portList->setCurrentIndex(ListPosition(m_port, m_portList->count()));
    m_baudList->setCurrentIndex(ListPosition(m_baud, m_baudList->count()));
    // Called directly, because setCurrentIndex emits no change signal when the index is already
    // the one set.
    FollowChoice();
    QDialog::showEvent(event);
}

// The server's fields take input while "Network" is chosen; a raw TCP
// server keeps its own speed, so the speed list has nothing to say then.
void CRs232PortDlg::FollowChoice()
{
    const bool network = m_portList->currentIndex() == kNetworkPosition;
    m_network->SetServerEnabled(network);
    // The speed list is disabled only when Network is chosen and the server sets the speed itself.
    m_baudList->setEnabled(!(network && m_network->SpeedSetByServer()));
    ShowDevice(m_portList->currentIndex());
}

void CRs232PortDlg::ShowDevice(int index)
{
    if (index == kNetworkPosition) {
        const std::string server = m_network->Server();
        m_device->setText(server.empty() ? QStringLiteral("(the server below)") : QString::fromStdString(server));
        return;
    }
    // No selection (-1) shows blank text; a port entry without device data shows "(no device)".
    const QString device = index >= 0 ? m_portList->itemData(index).toString() : QString();
    m_device->setText(index < 0 ? QString() : device.isEmpty() ? QStringLiteral("(no device)") : device);
}

void CRs232PortDlg::accept()
{
    if (m_portList->currentIndex() == kNetworkPosition) {
        // A server entry with a problem keeps the dialog open with the focus on the host field,
        // and nothing is stored.
        if (const QString problem = m_network->Problem(); !problem.isEmpty()) {
            AskUser(m_prompt, problem.toStdString(), MsgIcon::Warning, MsgButtons::Ok);
            m_network->HostEdit()->setFocus();
            return;
        }
    }
    m_port = m_portList->currentIndex();
    m_baud = m_baudList->currentIndex();
    // A server entered is kept even when a COM port is chosen, for next time.
    if (const std::string server = m_network->Server(); !server.empty())
        m_networkPort = server;
    // The reply margin is taken whatever port is chosen.
    m_replyMarginMs = m_network->ReplyMarginMs();
    QDialog::accept();
}

bool ChoosePort(SerialLink& link, PortPreferences& preferences, int type, QWidget* parent)
{
    CRs232PortDlg dialog(parent);
    dialog.m_prompt = link.Prompt();
    // The network preference takes precedence over the link's port index.
    dialog.m_port = preferences.useNetworkPort ? CRs232PortDlg::kNetworkPosition : link.PortIndex();
    dialog.m_baud = link.BaudIndex();
    dialog.m_networkPort = preferences.networkPort;
    dialog.m_replyMarginMs = link.ReplyMarginMs();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const bool network = dialog.m_port == CRs232PortDlg::kNetworkPosition;
    // An empty list keeps the setting it had rather than storing -1.
    const int port = dialog.m_port >= 0 && !network ? dialog.m_port : link.PortIndex();
    const int baud = dialog.m_baud >= 0 ? dialog.m_baud : link.BaudIndex();
    preferences.networkPort = dialog.m_networkPort;
    preferences.useNetworkPort = network;
    preferences.replyMarginMs = dialog.m_replyMarginMs;
    // The hold lasts until the function returns, so it spans both apply calls.
    LinkHold hold(link);
    ApplyPortPreferences(preferences, link);
    return ApplyPortChoice(link, type, port, baud);
}
