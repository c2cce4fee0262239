/*
 * Builds the modal "Network Port" dialog around the shared network entry. showEvent loads the
 * entry from the public fields m_networkPort and m_replyMarginMs. accept writes them back only
 * when the entry reports no problem, so a caller presets both fields before exec() and reads them
 * only after the dialog was accepted.
 */
#include "diag/network_port_dlg.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "controls/dialog_units.h"
#include "controls/network_port_entry.h"

CNetworkPortDlg::CNetworkPortDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Network Port"));
    setModal(true);
    CDialogLayout layout(this);
    // CDialogLayout places every control in this dialog's layout units inside a client area of 202
    // by 112.
    layout.SetClientSize(202, 112);
    m_entry = layout.Place(new CNetworkPortEntry(this), 7, 7, CNetworkPortEntry::kWidth, CNetworkPortEntry::kHeight);
    m_ok = layout.Place(new QPushButton(QStringLiteral("OK"), this), 41, 91, 50, 14);
    m_ok->setDefault(true);
    m_cancel = layout.Place(new QPushButton(QStringLiteral("Cancel"), this), 111, 91, 50, 14);
    connect(m_ok, &QPushButton::clicked, this, &CNetworkPortDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CNetworkPortDlg::reject);
}

void CNetworkPortDlg::showEvent(QShowEvent* event)
{
    m_entry->SetServer(m_networkPort);
    m_entry->SetReplyMarginMs(m_replyMarginMs);
    QDialog::showEvent(event);
}

void CNetworkPortDlg::accept()
{
    // A non-empty Problem() keeps the dialog open with focus on the host field, and both public
    // fields keep their preset values.
    if (const QString problem = m_entry->Problem(); !problem.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), problem);
        m_entry->HostEdit()->setFocus();
        return;
    }
    m_networkPort = m_entry->Server();
    m_replyMarginMs = m_entry->ReplyMarginMs();
    QDialog::accept();
}
