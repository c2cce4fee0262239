#include "comms/windows/rs232_port_dlg.h"

#include "comms/link_worker.h"

#include "comms/qt/serial_ports.h"
#include "comms/serial_link.h"
#include "controls/dialog_units.h"
#include "document/program_values.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>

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
    layout.SetClientSize(202, 98);

    layout.Place(new QGroupBox(QStringLiteral("Port"), this), 7, 7, 110, 62);
    m_portList = layout.Place(new QComboBox(this), 14, 20, 96, 13);
    m_portList->setObjectName(QString::number(kPortListId));
    const std::vector<SerialPortEntry> ports = ListSerialPorts(kPortCount);
    for (const SerialPortEntry& e : ports)
        m_portList->addItem(QString::fromStdString(e.label), QString::fromStdString(e.device));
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
    for (const char* speed : {"2400", "4800", "9600", "19200", "38400", "57600", "115200"})
        m_baudList->addItem(QString::fromLatin1(speed));

    m_ok = layout.Place(new QPushButton(QStringLiteral("OK"), this), 41, 77, 50, 14);
    m_ok->setDefault(true);
    m_cancel = layout.Place(new QPushButton(QStringLiteral("Cancel"), this), 111, 77, 50, 14);

    connect(m_ok, &QPushButton::clicked, this, &CRs232PortDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CRs232PortDlg::reject);
    connect(m_portList, &QComboBox::currentIndexChanged, this, &CRs232PortDlg::ShowDevice);
}

void CRs232PortDlg::showEvent(QShowEvent* event)
{
    m_portList->setCurrentIndex(ListPosition(m_port, m_portList->count()));
    m_baudList->setCurrentIndex(ListPosition(m_baud, m_baudList->count()));
    ShowDevice(m_portList->currentIndex());
    QDialog::showEvent(event);
}

void CRs232PortDlg::ShowDevice(int index)
{
    const QString device = index >= 0 ? m_portList->itemData(index).toString() : QString();
    m_device->setText(index < 0 ? QString() : device.isEmpty() ? QStringLiteral("(no device)") : device);
}

void CRs232PortDlg::accept()
{
    m_port = m_portList->currentIndex();
    m_baud = m_baudList->currentIndex();
    QDialog::accept();
}

bool ChoosePort(SerialLink& link, int type, QWidget* parent)
{
    CRs232PortDlg dialog(parent);
    dialog.m_port = comPort;
    dialog.m_baud = link.BaudIndex();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // An empty list keeps the setting it had rather than storing -1.
    const int port = dialog.m_port >= 0 ? dialog.m_port : comPort;
    const int baud = dialog.m_baud >= 0 ? dialog.m_baud : link.BaudIndex();
    LinkHold hold(link);
    return ApplyPortChoice(link, type, port, baud);
}
