#include "controls/focus_edit.h"

#include <QKeyEvent>

CFocusEdit::CFocusEdit(QWidget* parent) : QLineEdit(parent) {}

void CFocusEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit focusLost();
}

void CFocusEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();  // the dialog decides what Enter does
        return;
    }
    QLineEdit::keyPressEvent(event);
}
