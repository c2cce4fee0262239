#include "controls/focus_edit.h"

#include <QKeyEvent>

CFocusEdit::CFocusEdit(QWidget* parent) : QLineEdit(parent) {}

void CFocusEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A popup menu (the field's own or its window's) borrows the focus
    // without the user leaving the field: the text stays as typed, so that
    // a paste from that menu lands in it.
    if (event->reason() != Qt::PopupFocusReason)
        emit focusLost();
}

void CFocusEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore(); // the dialog decides what Enter does
        return;
    }
    QLineEdit::keyPressEvent(event);
}
