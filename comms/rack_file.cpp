/*
 * Parses and checks a TOML rack file into a RackFile. ReadRackFile loads the bytes and passes the
 * file's absolute folder to ParseRackText. ParseRackText turns a toml++ parse error into Syntax
 * and otherwise hands the tree to ReadRack, which reads the top [alerts] and then each [[unit]]
 * through ReadUnit. Every helper returns a Fault at its first problem and the callers pass it
 * straight up, so only one fault is reported and no half-filled rack leaves this file.
 */
#include "comms/rack_file.h"

#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "comms/port_name.h"
#include "comms/serial_link.h"

namespace {

// The internal form of a failure: detail holds a key, a prefixed key path or a message, and
// portError is set only together with BadPort.
struct Fault {
    RackError error = RackError::None;
    int line = 0;
    std::string detail;
    PortNameError portError = PortNameError::None;
};

// Lines come from the parser's source regions, so they are 1-based as RackReadResult::line
// expects.
int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
int LineOf(const toml::key& key) { return static_cast<int>(key.source().begin.line); }

// UTF-8 text without C0 or C1 control characters (a name ends up on
// terminals and in reports).
bool IsPrintable(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        // In UTF-8 the C1 controls U+0080..U+009F are encoded as 0xC2 followed by 0x80..0x9F; a
        // 0xC2 as the very last byte has no following byte to check.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return false;
        }
    }
    return true;
}

bool IsLinkSpeed(std::int64_t baud)
{
    // Only speeds in the link's baud table pass, so BaudIndexOf in the rack runner finds a rack
    // file's speed instead of falling back to its default.
    for (int i = 0; i < kBaudCount; ++i)
        if (BaudFor(i).baud == baud)
            return true;
    return false;
}

Fault UnknownKeys(const toml::table& table, std::initializer_list<std::string_view> known, const std::string& where)
{
    // Keys are compared exactly. The first unknown key is returned with where in front of it, so a
    // stray key in a unit's alerts is reported as "alerts.foo".
    for (auto&& [key, value] : table) {
        bool found = false;
        for (std::string_view k : known)
            found = found || key.str() == k;
        if (!found)
            return {RackError::UnknownKey, LineOf(key), where + std::string(key.str())};
    }
    return {};
}

Fault ReadAlerts(const toml::table& table, RackAlerts& alerts, const std::string& where)
{
    if (Fault f = UnknownKeys(table, {"temperature_warn", "temperature_clear", "temperature_crit"}, where);
        f.error != RackError::None)
        return f;
    const std::pair<std::string_view, int*> keys[] = {{"temperature_warn", &alerts.temperatureWarn},
                                                      {"temperature_clear", &alerts.temperatureClear},
                                                      {"temperature_crit", &alerts.temperatureCrit}};
    // Each key is optional. An absent key leaves its field as it was, which is either the built-in
    // default or the rack-wide value the caller copied in.
    for (const auto& [key, field] : keys) {
        const toml::node* node = table.get(key);
        if (!node)
            continue;
        const auto* value = node->as_integer();
        // Sensor readings are single bytes of degrees Celsius.
        if (!value || value->get() < -128 || value->get() > 255)
            return {RackError::BadValue, LineOf(*node), where + std::string(key)};
        *field = static_cast<int>(value->get());
    }
    return {};
}

Fault CheckAlerts(const RackAlerts& alerts, int line, const std::string& where)
{
    // Only clear is compared against warn; crit is not compared to either of them.
    if (alerts.temperatureClear >= alerts.temperatureWarn)
        return {RackError::BadValue, line, where + "temperature_clear must be below temperature_warn"};
    return {};
}

// Sets fault only on failure and still returns the node, which is null when the key is missing, so
// callers must test fault before using it. One Fault can serve several keys because each caller
// returns as soon as it is set.
const toml::node* RequiredString(const toml::table& unit, std::string_view key, Fault& fault, int unitLine)
{
    const toml::node* node = unit.get(key);
    if (!node)
        fault = {RackError::MissingKey, unitLine, std::string(key)};
    else if (!node->is_string())
        fault = {RackError::BadValue, LineOf(*node), std::string(key)};
    return node;
}

Fault ReadUnit(const toml::table& table, const RackAlerts& defaults, const std::string& baseDir, RackUnit& unit)
{
    unit.line = LineOf(table);
    if (Fault f = UnknownKeys(table, {"name", "port", "speed", "document", "alerts"}, ""); f.error != RackError::None)
        return f;
    Fault fault;
    const toml::node* name = RequiredString(table, "name", fault, unit.line);
    if (fault.error != RackError::None)
        return fault;
    unit.name = name->as_string()->get();
    // The check runs on the raw UTF-8 bytes, so an empty name, or one holding a tab or a newline,
    // is refused.
    if (unit.name.empty() || !IsPrintable(unit.name))
        return {RackError::BadValue, LineOf(*name), "name"};
    const toml::node* port = RequiredString(table, "port", fault, unit.line);
    if (fault.error != RackError::None)
        return fault;
    unit.port = port->as_string()->get();
    // The port text is stored as written; parsing it here only validates it and passes the
    // parser's reason on.
    if (const PortName parsed = ParsePortName(unit.port); !parsed.Ok())
        return {RackError::BadPort, LineOf(*port), {}, parsed.error};
    if (const toml::node* speed = table.get("speed")) {
        const auto* value = speed->as_integer();
        if (!value || !IsLinkSpeed(value->get()))
            return {RackError::BadValue, LineOf(*speed), "speed"};
        unit.speed = static_cast<int>(value->get());
    }
    if (const toml::node* document = table.get("document")) {
        const auto* value = document->as_string();
        if (!value || value->get().empty() || !IsPrintable(value->get()))
            return {RackError::BadValue, LineOf(*document), "document"};
        std::filesystem::path path(value->get());
        // A relative path is joined to baseDir and normalised. For example, baseDir /racks with
        // ../shows/a.kvx gives /racks/../shows/a.kvx and then /shows/a.kvx. With an empty baseDir
        // the path stays relative.
        if (path.is_relative() && !baseDir.empty())
            path = std::filesystem::path(baseDir) / path;
        unit.document = path.lexically_normal().string();
    }
    // The unit starts from the rack-wide alerts, and its own table overrides them key by key.
    // CheckAlerts then judges the merged set: a rack warn of 75 with a unit clear of 80 fails,
    // although neither table is wrong on its own.
    unit.alerts = defaults;
    if (const toml::node* alerts = table.get("alerts")) {
        if (!alerts->is_table())
            return {RackError::BadValue, LineOf(*alerts), "alerts"};
        if (Fault f = ReadAlerts(*alerts->as_table(), unit.alerts, "alerts."); f.error != RackError::None)
            return f;
    }
    return CheckAlerts(unit.alerts, unit.line, "");
}

Fault ReadRack(const toml::table& root, const std::string& baseDir, RackFile& rack)
{
    if (Fault f = UnknownKeys(root, {"alerts", "unit"}, ""); f.error != RackError::None)
        return f;
    // The top [alerts] must be read before the units, because each ReadUnit copies rack.alerts as
    // its defaults.
    if (const toml::node* alerts = root.get("alerts")) {
        if (!alerts->is_table())
            return {RackError::BadValue, LineOf(*alerts), "alerts"};
        if (Fault f = ReadAlerts(*alerts->as_table(), rack.alerts, "alerts."); f.error != RackError::None)
            return f;
        if (Fault f = CheckAlerts(rack.alerts, LineOf(*alerts), "alerts: "); f.error != RackError::None)
            return f;
    }
    const toml::node* units = root.get("unit");
    if (!units)
        return {RackError::NoUnits, 0, ""};
    const toml::array* list = units->as_array();
    // is_array_of_tables makes every element a table, which lets the loop below dereference
    // as_table() without a check; unit = "x" or a mixed array is refused here.
    if (!list || !list->is_array_of_tables())
        return {RackError::BadValue, LineOf(*units), "unit must be [[unit]] tables"};
    std::set<std::string> names;
    for (const toml::node& node : *list) {
        RackUnit unit;
        if (Fault f = ReadUnit(*node.as_table(), rack.alerts, baseDir, unit); f.error != RackError::None)
            return f;
        // Names are compared byte for byte, so "Rack 3" and "rack 3" are different units. Of two
        // equal names, the second is reported at its own [[unit]] line.
        if (!names.insert(unit.name).second)
            return {RackError::DuplicateName, unit.line, unit.name};
        rack.units.push_back(std::move(unit));
    }
    if (rack.units.empty())
        return {RackError::NoUnits, 0, ""};
    return {};
}

} // namespace

RackReadResult ParseRackText(std::string_view text, const std::string& baseDir)
{
    RackReadResult result;
    toml::table root;
    // toml::parse reports bad syntax by throwing parse_error, and the error's source region gives
    // the line of the fault.
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        result.error = RackError::Syntax;
        result.line = static_cast<int>(e.source().begin.line);
        result.detail = std::string(e.description());
        return result;
    }
    // The rack is built in a local and moved into the result only on success, so
    // RackReadResult::rack stays empty after any fault.
    RackFile rack;
    const Fault fault = ReadRack(root, baseDir, rack);
    if (fault.error != RackError::None) {
        result.error = fault.error;
        result.line = fault.line;
        result.detail = fault.detail;
        result.portError = fault.portError;
        return result;
    }
    result.rack = std::move(rack);
    return result;
}

RackReadResult ReadRackFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened leaves in false, and in.bad() catches a read that fails part
    // way through.
    if (in)
        text << in.rdbuf();
    if (!in || in.bad()) {
        RackReadResult result;
        result.error = RackError::CannotOpen;
        result.detail = path;
        return result;
    }
    // The folder is made absolute so that relative document paths become absolute whatever the
    // current directory is.
    const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(path)).parent_path();
    return ParseRackText(text.str(), folder.string());
}
