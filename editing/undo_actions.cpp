/*
 * Creates Undo and Redo actions on one window and keeps their texts and enabled states in step
 * with the document's history through a history listener. It also runs afterStep after each undo
 * or redo the document actually performs. An application-wide event filter claims the undo and
 * redo keys for that window before a focused widget can consume them, except in a line edit that
 * still has typing of its own to undo or redo.
 */
#include "editing/undo_actions.h"

#include "document/korveler_doc.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// "&Undo Move PEQ 3": the mnemonic stays on the verb.
QString MenuText(const std::string& text) { return QLatin1Char('&') + QString::fromStdString(text); }

} // namespace

CUndoActions::CUndoActions(CKorvelerDoc& doc, QWidget* window, std::function<void()> afterStep)
    : QObject(window), m_window(window), m_doc(doc), m_afterStep(std::move(afterStep))
{
    m_undo = new QAction(window);
    m_undo->setObjectName(QStringLiteral("undoAction"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_undo->setStatusTip(QStringLiteral("Undo the last action"));
    m_redo = new QAction(window);
    m_redo->setObjectName(QStringLiteral("redoAction"));
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_redo->setStatusTip(QStringLiteral("Redo the previously undone action"));
    window->addAction(m_undo);
    window->addAction(m_redo);
    connect(m_undo, &QAction::triggered, this, [this] { Step(true); });
    connect(m_redo, &QAction::triggered, this, [this] { Step(false); });
    // The listener id is kept so the destructor can detach it; otherwise the history would call
    // Update on a destroyed object.
    m_listener = m_doc.History().AddListener([this] { Update(); });
    Update();
    qApp->installEventFilter(this);
}

CUndoActions::~CUndoActions() { m_doc.History().RemoveListener(m_listener); }

void CUndoActions::Update()
{
    const CEditHistory& h = m_doc.History();
    m_undo->setText(MenuText(h.UndoText()));
    m_undo->setEnabled(h.CanUndo());
    m_redo->setText(MenuText(h.RedoText()));
    m_redo->setEnabled(h.CanRedo());
}

void CUndoActions::Step(bool undo)
{
    // afterStep runs only when the document reports that a step was taken.
    if (!(undo ? m_doc.Undo() : m_doc.Redo()))
        return;
    if (m_afterStep)
        m_afterStep();
}

bool CUndoActions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only events for widgets in this object's window are considered; other windows keep their
    // keys.
    if (!widget || widget->window() != m_window)
        return false;
    // Example: Ctrl+Shift+Z matches redo's second shortcut and neither of undo's.
    const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
    const bool undo = m_undo->shortcuts().contains(keys);
    const bool redo = m_redo->shortcuts().contains(keys);
    // Held back, the override stays unaccepted and the keys go on to the
    // window's shortcuts.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return (undo && !edit->isUndoAvailable()) || (redo && !edit->isRedoAvailable());
    return undo || redo;
}
