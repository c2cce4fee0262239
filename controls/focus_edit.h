#pragma once
// Edit field of the editors: its text is applied when it loses the focus,
// every time, even unchanged, so that the field re-reads the stored value.
// A popup menu opening over it is not a loss of focus.
// Enter is left to the dialog, which moves the focus on (and so applies).
#include <QFocusEvent>
#include <QLineEdit>

class CFocusEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CFocusEdit(QWidget* parent = nullptr);

signals:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
