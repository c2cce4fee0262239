#pragma once
// Where one editing gesture ends, for the undo history: a mouse button going
// down or up, the keyboard focus moving, or Enter. Installed on the
// application, it sees these events before any window does, so one handle or
// fader drag (press, moves, release) or one field typed into and left is one
// entry, whatever control made the changes.
#include <QObject>

class CKorvelerDoc;

class CEditGestureFilter : public QObject {
public:
    explicit CEditGestureFilter(CKorvelerDoc& doc, QObject* parent = nullptr) : QObject(parent), m_doc(doc) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKorvelerDoc& m_doc;
};
