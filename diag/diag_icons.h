#pragma once
// The program's pictures: its icon, and the error list's 20 x 13 red
// exclamation mark (transparent where the original bitmap was magenta).
#include <QIcon>
#include <QPixmap>

QIcon MakeDiagIcon();
QPixmap MakeErrorMark();
