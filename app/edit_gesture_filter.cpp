/*
 * Ends the current undo gesture in the document's history on any mouse button event, focus change,
 * or Return/Enter key.
 */
#include "app/edit_gesture_filter.h"

#include "document/korveler_doc.h"

#include <QEvent>
#include <QKeyEvent>

bool CEditGestureFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
    case QEvent::FocusOut: m_doc.History().CloseGesture(); break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_doc.History().CloseGesture();
        break;
    }
    default: break;
    }
    // The base filter's result is returned, so the event is never swallowed and still reaches its
    // window.
    return QObject::eventFilter(watched, event);
}
