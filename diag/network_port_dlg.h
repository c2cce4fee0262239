#pragma once
// The service tool's "Network Port" dialog, opened from the "Network" entry
// of its port list: the program's shared network entry (serial server by
// host, TCP port and protocol, and the reply margin) with OK and Cancel.
#include <QDialog>

#include <string>

class CNetworkPortEntry;
class QPushButton;

class CNetworkPortDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNetworkPortDlg(QWidget* parent = nullptr);

    // Preset before exec(), read after it was accepted.
    std::string m_networkPort;
    int m_replyMarginMs = 0;

    CNetworkPortEntry* Entry() const { return m_entry; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    CNetworkPortEntry* m_entry = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
