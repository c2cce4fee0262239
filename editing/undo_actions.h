#pragma once
// Undo and Redo of the document's history as two actions of one window (the
// main window's Edit menu, the modal unit sheet): Ctrl+Z, and Ctrl+Y or
// Ctrl+Shift+Z. Their texts name the entry ("Undo Move PEQ 3") and they are
// enabled only while there is something to undo or redo.
#include <QObject>

#include <functional>

class CKorvelerDoc;
class QAction;
class QWidget;

class CUndoActions : public QObject {
public:
    // The actions are added to window, so their shortcuts work while it is
    // the active window. afterStep runs after each undo or redo, for the
    // window to show the restored values (the document updates its views).
    CUndoActions(CKorvelerDoc& doc, QWidget* window, std::function<void()> afterStep = {});
    ~CUndoActions() override;

    QAction* UndoAction() const { return m_undo; }
    QAction* RedoAction() const { return m_redo; }
    // Texts and enabled states from the history.
    void Update();

protected:
    // Controls that take every key (a focused fader) would keep the
    // shortcuts from the window: the keys go to the history wherever the
    // focus was left, except to a line edit with typing of its own to undo.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(bool undo);

    QWidget* m_window;
    CKorvelerDoc& m_doc;
    std::function<void()> m_afterStep;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    int m_listener = 0;
};
