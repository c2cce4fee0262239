#pragma once
// The service report: what the tool knows about the unit, as a plain text
// file a user can send in. Single-byte text in the unit's code page (the
// degree sign is the byte 0xB0), every line ending CR LF on every system so
// the file reads alike wherever it was written, texts from the unit byte for byte.
#include <ctime>
#include <string>

#include "base/safe_save.h"
#include "diag/core/diag_unit.h"

// The name the save dialog proposes, every time.
inline constexpr const char* kReportFileName = "KorvelErr_0000.txt";

// The local time t as " %d-%m-%y   %H:%M:%S"; empty when it cannot be
// converted.
std::string FormatReportTimeStamp(std::time_t t);

// A unit that stopped answering: when its values were last read and since
// when it has been silent, both as FormatReportTimeStamp writes them.
struct ReportSilence {
    std::string valuesAt;
    std::string lostAt;
};

// The whole report. linkOpen decides between "Amplifier Status = OK" and
// "No Connection" when no fault flag is set; timeStamp (the time of saving)
// goes into the first line as it is. With silence the values are old: the
// first line carries the time they were read, the next one says that the
// unit is not answering and when the report was saved, and the status
// reads "Unit Not Answering" rather than OK.
std::string BuildDiagReport(const UnitSnapshot& s, bool linkOpen, const std::string& timeStamp,
                            const ReportSilence* silence = nullptr);

// Writes the report through the programs' one save routine, so a failed save
// leaves an earlier report as it was and says why.
SaveResult SaveDiagReport(const std::string& path, const std::string& report);
