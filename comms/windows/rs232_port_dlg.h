#pragma once
// The "RS232 Port" dialog: which "COM n" and which line speed the program
// talks to the unit on. Where "COM n" is only a position in the program's
// port list (every system but Windows), each entry also names the device
// standing behind it, so the user sees what will be opened.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class SerialLink;

class CRs232PortDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPortListId = 1057;
    static constexpr int kBaudListId = 1058;
    static constexpr int kPortCount = 12;

    explicit CRs232PortDlg(QWidget* parent = nullptr);

    // List positions exchanged with the lists: -1 until set. Preset before
    // exec(), read after it was accepted.
    int m_port = -1;
    int m_baud = -1;

    QComboBox* PortList() const { return m_portList; }
    QComboBox* BaudList() const { return m_baudList; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void ShowDevice(int index);

    QComboBox* m_portList = nullptr;
    QComboBox* m_baudList = nullptr;
    QLabel* m_device = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The "RS232" command of the Remote menu (type 1): the dialog preset to
// comPort and the link's speed; on OK both take the chosen positions and the
// port is opened, the link's connection type following the outcome ("Cannot
// Open this COM port !" when it cannot be opened). Cancel changes nothing.
// Returns true when OK was pressed and the port is open.
bool ChoosePort(SerialLink& link, int type, QWidget* parent = nullptr);
