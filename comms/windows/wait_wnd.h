#pragma once
// CWait: the modeless "Please Wait" window of a store run. The run blocks the
// user-interface thread between frames, so no message loop repaints the
// window: SetText paints the new text at once and lets pending paint work
// through before the next frame goes out.
#include <QDialog>

class QLabel;

class CWait : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextId = 1100;

    // Created visible, centred over parent.
    explicit CWait(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

private:
    QLabel* m_text = nullptr;
};
