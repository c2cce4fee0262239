#pragma once
// CReadOnlyCombo: a drop-down list that stays legible while disabled. Disabled,
// it can be neither opened nor typed into, but its current text keeps the
// normal colours instead of the greyed-out ones, so a value that may not be
// changed right now still reads clearly.
#include <QComboBox>

class CReadOnlyCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CReadOnlyCombo(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyEnableState();
};
