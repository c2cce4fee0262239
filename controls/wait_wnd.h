#pragma once
// CWait: the "Please Wait" window of a transfer (a store run, the whole
// preset of "On Line", a recall). The transfer runs on the link's own thread;
// this window shows what it is doing, how far it is (a bar: "12 of 29
// frames") and offers Cancel, which takes effect once the exchange on the
// wire is over. It is modal to the window it stands over: the event loop
// runs on (painting, timers, the Cancel button) but that window takes no
// edit the running transfer could not carry.
#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class CWait : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextId = 1100;

    // Created visible, centred over parent.
    explicit CWait(QWidget* parent = nullptr);
    // Gives the window it stood over the keyboard back.
    ~CWait() override;

    void SetText(const QString& text);
    QString Text() const;
    // step of steps done; unit names what is counted ("frames", "presets").
    void SetProgress(int step, int steps, const QString& unit);
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

    // Called once when Cancel is clicked (or Escape pressed); the button
    // then says "Cancelling…" until the transfer ends and closes the window.
    std::function<void()> onCancel;

protected:
    void reject() override;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
