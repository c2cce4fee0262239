#pragma once
// The service report: what the tool knows about the unit, as a plain text
// file a user can send in. Single-byte text in the unit's code page (the
// degree sign is the byte 0xB0), every line ending CR LF on every system so
// the file reads alike wherever it was written, texts from the unit byte for byte.
#include <ctime>
#include <string>

#include "base/safe_save.h"
#include "comms/diag_unit.h"

// The name the save dialog proposes, every time.
inline constexpr const char* kReportFileName = "KorvelErr_0000.txt";

// The local time t as " %d-%m-%y   %H:%M:%S"; empty when it cannot be
// converted.
std::string FormatReportTimeStamp(std::time_t t);

// The whole report. linkOpen decides between "Amplifier Status = OK" and
// "No Connection" when no fault flag is set; timeStamp goes into the first
// line as it is.
std::string BuildDiagReport(const UnitSnapshot& s, bool linkOpen, const std::string& timeStamp);

// Writes the report through the programs' one save routine, so a failed save
// leaves an earlier report as it was and says why.
SaveResult SaveDiagReport(const std::string& path, const std::string& report);
