/*
 * Opens a program's settings store and keeps the main window's geometry in it. The store is chosen
 * in this order: a file handed in, then an INI file in the folder an environment variable names,
 * then the platform's native settings under the company name and the program.
 */
#include "controls/program_settings.h"

#include "controls/company_name.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {
const QString kCompany = QString::fromLatin1(kCompanyName);
const QString kPlacementKey = QStringLiteral("Options/Window Placement");
} // namespace

std::unique_ptr<QSettings> OpenProgramSettings(const QString& program, const QString& file)
{
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    const QString dir = qEnvironmentVariable("KORVEL_SETTINGS_DIR");
    if (!dir.isEmpty())
        return std::make_unique<QSettings>(QDir(dir).filePath(program + QStringLiteral(".ini")), QSettings::IniFormat);
    return std::make_unique<QSettings>(kCompany, program);
}

void RestoreWindowPlacement(QWidget& window, QSettings& settings)
{
    const QByteArray kept = settings.value(kPlacementKey).toByteArray();
    // A stored geometry that Qt cannot restore falls through to the default placement below.
    if (!kept.isEmpty() && window.restoreGeometry(kept))
        return;
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Example: an available area of 1920x1040 gives a 1440x780 frame centred on it.
    QRect frame(QPoint(), area.size() * 3 / 4);
    frame.moveCenter(area.center());
    window.setGeometry(frame);
}

void SaveWindowPlacement(const QWidget& window, QSettings& settings)
{
    settings.setValue(kPlacementKey, window.saveGeometry());
    // The geometry is written out at once, not left until the settings object is destroyed.
    settings.sync();
}
