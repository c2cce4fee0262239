#pragma once
// The program's pictures: its icon, and the error list's 20 x 13 red
// exclamation mark on a transparent ground.
#include <QIcon>
#include <QPixmap>

QIcon MakeDiagIcon();
QPixmap MakeErrorMark();
