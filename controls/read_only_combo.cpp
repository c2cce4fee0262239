#include "controls/read_only_combo.h"

#include <QEvent>
#include <QLineEdit>
#include <QPalette>

CReadOnlyCombo::CReadOnlyCombo(QWidget* parent) : QComboBox(parent) { ApplyEnableState(); }

void CReadOnlyCombo::changeEvent(QEvent* event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        ApplyEnableState();
}

void CReadOnlyCombo::ApplyEnableState()
{
    // The disabled colour group is made the same as the active one: the widget
    // still refuses input (it is disabled), only its text keeps its colours.
    QPalette pal = palette();
    static constexpr QPalette::ColorRole kRoles[] = {
        QPalette::WindowText, QPalette::Text,   QPalette::ButtonText, QPalette::Base,
        QPalette::Button,     QPalette::Window, QPalette::Light,      QPalette::Midlight,
        QPalette::Dark,       QPalette::Mid,    QPalette::Shadow,
    };
    for (QPalette::ColorRole role : kRoles)
        pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
    setPalette(pal);
    if (QLineEdit* edit = lineEdit()) {
        edit->setPalette(pal);
        edit->setReadOnly(!isEnabled());
    }
}
