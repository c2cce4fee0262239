#pragma once
// The service tool's application object: it sets the link up the way the
// tool starts (2400 baud, unit-type code "1", the port closed), keeps "COM
// No" under "ZEV Electronics Applications" / "Korvel Diagnostic", section
// "Remote", and runs the one window.
#include <QString>

#include <memory>
#include <string>

#include "comms/serial_link.h"

class QSettings;

class CKorvelDiagApp {
public:
    // settingsFile: an INI file in place of the user's settings (tests);
    // empty for the usual place (controls/program_settings.h).
    explicit CKorvelDiagApp(const QString& settingsFile = QString());
    ~CKorvelDiagApp();

    // The link's start values and the stored port.
    void InitInstance();
    // The window, modal; returns when it closes.
    int Run();
    // Writes the port back.
    void ExitInstance();

    SerialLink& Link() { return m_link; }

private:
    std::unique_ptr<QSettings> m_settings;
    SerialLink m_link;
};

// The report without a window: checks that outPath can be written, connects
// to the unit on device, reads everything once and writes the report to
// outPath. Returns 0, or non-zero with the reason in error ("Unit Not Found"
// when the unit does not answer; 3 when the report cannot be written, in
// which case an unwritable target is found before the unit is polled).
int RunHeadlessReport(const std::string& device, const std::string& outPath, std::string& error);
