#pragma once
// The rack file: which units a rack holds and where each one's port is, in
// TOML, for the tools that drive many units at once.
//
//   [alerts]                          # optional; these are the defaults
//   temperature_warn = 75             # degrees C
//   temperature_clear = 70            # must be below temperature_warn
//   temperature_crit = 85
//
//   [[unit]]
//   name = "Rack 3 Left"              # required, unique, printable
//   port = "rfc2217://10.0.0.5:2001"  # required: see comms/port_name.h
//   speed = 38400                     # optional: the line speed tried first
//   document = "show.kvx"             # optional: relative to the rack file's folder
//     [unit.alerts]                   # optional: this unit's own [alerts] keys
//     temperature_warn = 80
//
// A file is read whole and checked before anything uses it: the first fault
// found is reported with its line, and no part of a faulty file is returned.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comms/port_name.h"

struct RackAlerts {
    int temperatureWarn = 75;
    int temperatureClear = 70;
    int temperatureCrit = 85;
};

struct RackUnit {
    std::string name;
    std::string port;         // as written; ParsePortName accepts it
    std::optional<int> speed; // baud, one of the link's speeds
    std::string document;     // absolute path, or empty
    RackAlerts alerts;        // [alerts] with the unit's own keys over it
    int line = 0;             // where its [[unit]] starts
};

struct RackFile {
    RackAlerts alerts;
    std::vector<RackUnit> units;
};

enum class RackError {
    None,
    CannotOpen,    // the file cannot be read
    Syntax,        // not TOML
    UnknownKey,    // a key or table the rack file does not have
    MissingKey,    // a unit without name or port
    BadValue,      // wrong type, a speed the unit does not run at, clear not below warn, a name with control characters
    DuplicateName, // two units of the same name
    BadPort,       // a port name ParsePortName refuses
    NoUnits,       // no [[unit]] at all
};

struct RackReadResult {
    RackError error = RackError::None;
    int line = 0;                                  // 1-based line of the fault, 0 when unknown
    std::string detail;                            // the key, name or parser text the fault is about
    PortNameError portError = PortNameError::None; // why a port name was refused (BadPort)
    RackFile rack;                                 // empty unless error is None
};

RackReadResult ReadRackFile(const std::string& path);
// baseDir: the folder relative document paths are taken from ("" keeps them as written).
RackReadResult ParseRackText(std::string_view text, const std::string& baseDir);
