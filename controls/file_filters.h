#pragma once
// Name filters of the program's file dialogs: each offers its own file type
// first and every file besides.
#include <QString>

inline QString WithAllFiles(const QString& ownFilter) { return ownFilter + QStringLiteral(";;All Files (*.*)"); }
