/*
 * Builds the service report as one string, in a fixed order of sections split by rules: time
 * stamps, name and counters, software and calibration, status, error log, then presets. Every
 * piece passes through Put, which turns each newline into CR LF, so callers and helpers write
 * plain "\n". FormatReportTimeStamp makes the stamps the caller passes in, and SaveDiagReport
 * writes the finished text to disk.
 */
#include "diag/core/diag_report.h"

#include <vector>

namespace {
// The degree sign of the single-byte code page.
#define DEG "\xB0"

constexpr const char* kRule = "=============================\n";

// Appends text with every "\n" written as CR LF.
void Put(std::string& out, const std::string& text)
{
    // Each character is copied in turn, with a CR put before every LF: "a\nb" becomes "a\r\nb".
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
}

// The unit's counters are unsigned; shown as signed 32-bit numbers.
std::string HmsText(const char* format, std::uint32_t seconds)
{
    // Counters above 2147483647 come out as negative numbers after this cast.
    return FormatHms(format, static_cast<std::int32_t>(seconds));
}

void PutStatusBlock(std::string& out, std::uint16_t flags, bool linkOpen, bool silent)
{
    // With no flag set, silent is checked first and then linkOpen, so a silent unit reads "Unit
    // Not Answering" even while the link is open.
    if (flags == 0) {
        if (silent)
            Put(out, "Unit Not Answering\n");
        else
            Put(out, linkOpen ? "Amplifier Status = OK\n" : "No Connection\n");
        return;
    }
    Put(out, "Amplifier Errors:\n");
    // Each set bit below kStatusFlagTextCount adds one indented line. A bit at or above that count
    // is not listed, so flags holding only such bits print the header alone.
    for (int bit = 0; bit < kStatusFlagTextCount; ++bit)
        if (flags & (1u << bit))
            Put(out, std::string("    ") + kStatusFlagTexts[static_cast<std::size_t>(bit)] + "\n");
}

void PutErrorLog(std::string& out, const std::array<ErrorRecord, kErrorLogSlots>& log)
{
    // ErrorLogOrder decides which slots are printed and in what order; an empty order means no
    // record is shown.
    const std::vector<int> order = ErrorLogOrder(log);
    if (order.empty()) {
        Put(out, "Error Log Empty\n");
        return;
    }
    for (int slot : order) {
        const ErrorRecord& e = log[static_cast<std::size_t>(slot)];
        // A format without a trailing newline carries on the same line. System time, error time
        // and power cycles share one line, the two temperatures share the next, and modulation,
        // level and preset share a third.
        Put(out, FormatText("Error %i  Occurs %i\n", e.code, e.occurrences));
        Put(out, HmsText("\tSystem Time %iHrs: %02iMins: %02iSecs", e.systemTime));
        Put(out, HmsText("\tError Time %iHrs: %02iMins: %02iSecs", e.errorTime));
        Put(out, FormatText("\tPower Cycles %i\n", e.powerCycles));
        Put(out, FormatText("\tTemperature1= %i" DEG "C", e.temperature1));
        Put(out, FormatText("\tTemperature2= %i" DEG "C\n", e.temperature2));
        Put(out, FormatText("\tModulation= %i%%", ModulationPercent(e.modulation)));
        Put(out, FormatText("\tLevel= %idB", ErrorLevelDb(e.level)));
        Put(out, FormatText("\tPreset= %i\n", e.preset));
        Put(out, "-----------------------------\n");
    }
}
} // namespace

std::string FormatReportTimeStamp(std::time_t t)
{
    std::tm local{};
#if defined(_WIN32)
    // Both branches convert to local time into a caller-owned tm; a failed conversion gives an
    // empty stamp.
    if (localtime_s(&local, &t) != 0)
        return {};
#else
    if (!localtime_r(&t, &local))
        return {};
#endif
    char text[64];
    // strftime returns 0 when the text does not fit in the 64 bytes, and that gives an empty
    // string. The format's leading space is part of the stamp.
    const std::size_t n = std::strftime(text, sizeof text, " %d-%m-%y   %H:%M:%S", &local);
    return std::string(text, n);
}

std::string BuildDiagReport(const UnitSnapshot& s, bool linkOpen, const std::string& timeStamp,
                            const ReportSilence* silence)
{
    std::string out;
    // Names and software texts go in as the unit sent them; only our own
    // formats pass through FormatText, so a '%' in a name stays a '%'.
    if (silence) {
        // Old values stamped with the time of saving would pass for live ones.
        Put(out, "Time Stamp = " + silence->valuesAt + "\n");
        // lostAt and timeStamp are joined with no space in between, because every stamp from
        // FormatReportTimeStamp starts with its own space.
        Put(out, "Unit Not Answering since" + silence->lostAt + ": values as read at the time stamp, report saved" +
                     timeStamp + "\n");
    } else {
        Put(out, "Time Stamp = " + timeStamp + "\n");
    }
    Put(out, kRule);
    Put(out, "Amplifier Name= " + s.amplifierName + "\n\n");
    Put(out, HmsText("System On Time= %iHrs: %02iMins: %02iSecs", s.totalOnTime) + "\n");
    Put(out, FormatText("Power Cycles= %i", s.powerCycles) + "\n");
    Put(out, FormatText("Maximum Temperature= %i" DEG "C", s.maxTemperature) + "\n");
    Put(out, kRule);
    Put(out, "Amplifier Software Data A= " + s.softwareDataA + "\n");
    Put(out, "Amplifier Software Data B= " + s.softwareDataB + "\n");
    Put(out, FormatText("Calibration A= %+.1fdB  B= %+.1fdB\n", static_cast<double>(s.calibration[0]),
                        static_cast<double>(s.calibration[1])));
    Put(out, FormatText("Gain Trim= %+idB\n", s.gainTrim));
    Put(out, kRule);
    // Passing silence as non-null is what turns a flag-free status into "Unit Not Answering".
    PutStatusBlock(out, s.statusFlags, linkOpen, silence != nullptr);
    Put(out, kRule);
    PutErrorLog(out, s.errorLog);
    Put(out, "Preset File Name= " + s.presetFileName + "\n");
    // Preset slot i is printed as "Preset i", counting from 0.
    for (int i = 0; i < kUnitPresetCount; ++i)
        Put(out, FormatText("    Preset %i = ", i) + s.presetNames[static_cast<std::size_t>(i)] + "\n");
    Put(out, "============================= EOF =============================\n");
    return out;
}

SaveResult SaveDiagReport(const std::string& path, const std::string& report)
{
    return SaveFileAtomically(path, report);
}
