/*
 * Writes one unit's state in the Prometheus text format, with every metric a gauge. PromWriter
 * collects the text: Metric writes the HELP and TYPE lines and sets the name that the following
 * Sample calls use. Each sample carries the unit label, escaped once. PromText always writes
 * korvel_up and the latched flags. It adds the readings only for a unit that is up and has a
 * reading, and the timestamp only after a first success. FileSafeNames and PromFileName give each
 * unit a distinct file name.
 */
#include "diag/core/prom_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// Shortest text that reads back as the same double.
std::string Value(double v)
{
    // Whole numbers below 1e15 print with %.0f. Other values try 6 to 17 significant digits until
    // one reads back equal: 0.1 stops at "0.1". Otherwise the last attempt, 17 digits, is kept.
    char buf[32];
    // Whole numbers (counts, Unix times) in full, never in exponent form.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        double back = 0.0;
        if (std::sscanf(buf, "%lf", &back) == 1 && back == v)
            break;
    }
    return buf;
}

// A reading held as float, written with the digits a float has (13.98601, not
// 13.986014366149902).
double FloatValue(float v)
{
    char buf[32];
    // Seven significant digits, read back so that Value then finds a short form.
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return std::strtod(buf, nullptr);
}

class PromWriter {
public:
    explicit PromWriter(const std::string& unit) : m_unit("unit=\"" + PromLabelValue(unit) + "\"") {}

    void Metric(const char* name, const char* help)
    {
        m_text += std::string("# HELP ") + name + " " + help + "\n";
        m_text += std::string("# TYPE ") + name + " gauge\n";
        // Sample uses the name last given here, so a Metric call must come before its samples.
        m_name = name;
    }
    // extraLabels: already formatted, each as name="value", comma separated.
    void Sample(double value, const std::string& extraLabels = {})
    {
        // For example korvel_up{unit="A"} 1.
        m_text += m_name + "{" + m_unit + (extraLabels.empty() ? "" : "," + extraLabels) + "} " + Value(value) + "\n";
    }
    std::string Take() { return std::move(m_text); }

private:
    std::string m_unit;
    std::string m_name;
    std::string m_text;
};

std::string FlagLabels(int bit)
{
    // For example bit="3",name="PSU Protection On".
    return "bit=\"" + std::to_string(bit) + "\",name=\"" +
           PromLabelValue(kStatusFlagTexts[static_cast<std::size_t>(bit)]) + "\"";
}

void WriteReading(PromWriter& w, const WatchReading& r)
{
    w.Metric("korvel_temperature_celsius", "Temperature of the unit's sensor in degrees Celsius.");
    for (int i = 0; i < 2; ++i)
        w.Sample(FloatValue(r.temperatures[static_cast<std::size_t>(i)]), "sensor=\"" + std::to_string(i + 1) + "\"");
    w.Metric("korvel_output_level", "Output level in dB below the top of the unit's meter (0 is at the limiter).");
    for (int i = 0; i < 2; ++i)
        w.Sample(FloatValue(r.levels[static_cast<std::size_t>(i)]), "output=\"" + std::to_string(i + 1) + "\"");
    w.Metric("korvel_modulation_percent", "Modulation of the amplifier in percent.");
    w.Sample(FloatValue(r.modulation));
    w.Metric("korvel_status_flag", "Status flag of the unit now set (1) or clear (0).");
    for (int bit = 0; bit < kWatchedFlagCount; ++bit)
        w.Sample((r.statusFlags >> bit) & 1u, FlagLabels(bit));
    w.Metric("korvel_error_log_entries", "Records in the unit's error log (0 to 10).");
    w.Sample(ErrorLogEntries(r.errorLog));
    w.Metric("korvel_power_cycles", "Power cycles the unit has counted.");
    w.Sample(r.powerCycles);
}

} // namespace

// Only backslash, double quote and newline are escaped; every other byte passes through.
std::string PromLabelValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string PromText(const PromUnitState& state)
{
    PromWriter w(state.name);
    w.Metric("korvel_up", "Whether the unit answered the last poll (1) or not (0).");
    w.Sample(state.up ? 1 : 0);
    // A unit that is down loses its reading gauges instead of showing stale values.
    if (state.up && state.reading)
        WriteReading(w, *state.reading);
    w.Metric("korvel_status_flag_latched",
             "Status flag seen set since the watch started or was last acknowledged (1), else 0.");
    for (int bit = 0; bit < kWatchedFlagCount; ++bit)
        w.Sample((state.latchedFlags >> bit) & 1u, FlagLabels(bit));
    if (state.lastSuccess) {
        w.Metric("korvel_last_success_timestamp_seconds", "Unix time of the last poll the unit answered.");
        w.Sample(static_cast<double>(*state.lastSuccess));
    }
    return w.Take();
}

std::vector<std::string> FileSafeNames(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    std::set<std::string> taken;
    for (const std::string& name : names) {
        std::string safe;
        for (char c : name) {
            // ASCII capitals are lowered; letters, digits and '_' are kept, and every other byte
            // becomes '_': "Rack A/1" gives "rack_a_1".
            if (c >= 'A' && c <= 'Z')
                safe += static_cast<char>(c - 'A' + 'a');
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
                safe += c;
            else
                safe += '_';
        }
        if (safe.empty())
            safe = "unit";
        std::string unique = safe;
        // Uniqueness is checked against the names already produced: "Amp", "amp", "amp_2" give
        // amp, amp_2, amp_2_2.
        for (int n = 2; taken.count(unique); ++n)
            unique = safe + "_" + std::to_string(n);
        taken.insert(unique);
        out.push_back(unique);
    }
    return out;
}

std::string PromFileName(const std::string& safeName) { return "korvel_" + safeName + ".prom"; }
