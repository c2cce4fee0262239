#pragma once
// The "RS232 Port" dialog: which "COM n" and which line speed the program
// talks to the unit on. Where "COM n" is only a position in the program's
// port list (every system but Windows), each entry also names the device
// standing behind it, so the user sees what will be opened.
//
// The port list ends with a "Network" entry: the unit behind a network
// serial server, whose host, TCP port and protocol the network entry below
// the lists takes; beside it the reply margin, which holds for every port.
#include <QDialog>

#include <string>

class CNetworkPortEntry;
class IUserPrompt;
class QComboBox;
class QLabel;
class QPushButton;
class SerialLink;
struct PortPreferences;

class CRs232PortDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPortListId = 1057;
    static constexpr int kBaudListId = 1058;
    static constexpr int kPortCount = 12;
    // The list position of the "Network" entry, after the COM ports.
    static constexpr int kNetworkPosition = kPortCount;

    explicit CRs232PortDlg(QWidget* parent = nullptr);

    // List positions exchanged with the lists: -1 until set. Preset before
    // exec(), read after it was accepted.
    int m_port = -1;
    int m_baud = -1;
    // The network entry and the reply margin, likewise.
    std::string m_networkPort;
    int m_replyMarginMs = 0;
    // Where the dialog's own refusals go (not owned): the link's prompt.
    IUserPrompt* m_prompt = nullptr;

    QComboBox* PortList() const { return m_portList; }
    QComboBox* BaudList() const { return m_baudList; }
    CNetworkPortEntry* NetworkEntry() const { return m_network; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void ShowDevice(int index);
    void FollowChoice();

    QComboBox* m_portList = nullptr;
    QComboBox* m_baudList = nullptr;
    QLabel* m_device = nullptr;
    CNetworkPortEntry* m_network = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The "RS232" command of the Remote menu (type 1): the dialog preset to
// the link's port index (or the network entry, when preferences choose it),
// speed and reply margin; on OK the choices go into the link's port index,
// speed and the preferences, the link takes them and the port is opened, the link's
// connection type following the outcome ("Cannot Open this COM port !"
// when it cannot be opened). Cancel changes nothing. Returns true when OK
// was pressed and the port is open.
bool ChoosePort(SerialLink& link, PortPreferences& preferences, int type, QWidget* parent = nullptr);
