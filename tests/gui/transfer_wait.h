#pragma once
// A transfer a click starts (On Line, a store run, a recall) runs on the
// link's own thread and shows the "Please Wait" window until its end comes
// back through the event loop: waits, letting events through, until no such
// window is left.
#include "controls/wait_wnd.h"

#include <QApplication>
#include <QTest>

inline CWait* OpenWaitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* wait = qobject_cast<CWait*>(w); wait && wait->isVisible())
            return wait;
    return nullptr;
}

inline bool WaitForTransfers(int ms = 60000)
{
    return QTest::qWaitFor([] { return OpenWaitWindow() == nullptr; }, ms);
}
