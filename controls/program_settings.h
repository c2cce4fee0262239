#pragma once
// Where a program keeps its settings between runs, and the main window's
// place on the screen among them.
//
// Normally the user's own settings under the company key "ZEV Electronics
// Applications". When the environment variable KORVEL_SETTINGS_DIR names a
// folder, the program keeps them in "<program>.ini" there instead: the demo
// of ./run.sh runs on settings of its own and leaves the user's alone. A file
// handed in (tests) wins over both.
#include <QString>

#include <memory>

class QSettings;
class QWidget;

std::unique_ptr<QSettings> OpenProgramSettings(const QString& program, const QString& file = QString());

// Gives window the size and position kept in settings or, on a first run,
// three quarters of the available area of its screen, centred. A window kept
// maximised comes back maximised (shown by the caller).
void RestoreWindowPlacement(QWidget& window, QSettings& settings);
void SaveWindowPlacement(const QWidget& window, QSettings& settings);
