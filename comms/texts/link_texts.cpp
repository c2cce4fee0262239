/*
 * Maps closed result codes from the link, the port, the rack file and the unit type to the fixed
 * English texts that the windows and tools show. Most functions are a switch over one enum. The
 * success value maps to an empty string, and a fallback after the switch covers any value the
 * switch does not return on.
 */
#include "comms/texts/link_texts.h"

#include "base/unit_type.h"

const char* LinkMessageText(IdentifyResult result)
{
    switch (result) {
    case IdentifyResult::Ok: return "";
    case IdentifyResult::NoResponse: return kNoResponseText;
    case IdentifyResult::BadResponse: return kBadResponseText;
    case IdentifyResult::WrongDevice: return kWrongDeviceText;
    case IdentifyResult::PortFailure: return kCannotOpenPortText;
    }
    // A value outside the listed cases reads as a bad response, not as the empty text of Ok.
    return kBadResponseText;
}

const char* PortNameErrorText(PortNameError error)
{
    switch (error) {
    case PortNameError::None: return "";
    case PortNameError::Empty: return "no port named";
    case PortNameError::ControlCharacter: return "a port name holds no control characters";
    case PortNameError::UnknownScheme: return "a network port is rfc2217://HOST:PORT or socket://HOST:PORT";
    case PortNameError::BadHost: return "the host of a network port is a name or an address";
    case PortNameError::BadTcpPort: return "a network port ends in :PORT, a number 1..65535";
    case PortNameError::BadComNumber: return "COM n takes a number 1..255";
    }
    // An unlisted value gives the same empty text as None.
    return "";
}

std::string PortErrorText(PortError error)
{
    switch (error) {
    case PortError::Ok: return {};
    case PortError::NoDevice: return "No such device: nothing is connected behind this port.";
    case PortError::Busy: return "The device is in use by another program.";
    case PortError::NoPermission:
        // Serial devices belong to the group dialout on Debian and its kin.
        return "Permission denied: on Linux the user must be in the dialout group "
               "(sudo usermod -aG dialout $USER, then log in again).";
    case PortError::Settings: return "The device does not accept the line settings (speed, 8 data bits, no parity).";
    case PortError::HostNotFound: return "The host name of the serial server does not resolve.";
    case PortError::NoServer: return "No serial server answers at this address and port.";
    case PortError::NoAnswer: return "The serial server accepted the connection but did not answer in time.";
    case PortError::NotRfc2217: return "The serial server does not speak RFC 2217 (try socket:// for a raw TCP port).";
    // Io and any unlisted value share the generic text after the switch.
    case PortError::Io: break;
    }
    return "The system could not open the device.";
}

std::string RackErrorText(const RackReadResult& result, const std::string& path)
{
    std::string where = path;
    if (result.line > 0)
        where += ":" + std::to_string(result.line);
    switch (result.error) {
    case RackError::None: return "";
    // A file that cannot be read has no line, so this case uses the bare path.
    case RackError::CannotOpen: return path + ": cannot read the rack file";
    case RackError::Syntax: return where + ": not a rack file: " + result.detail;
    case RackError::UnknownKey: return where + ": unknown key '" + result.detail + "'";
    case RackError::MissingKey: return where + ": a unit needs '" + result.detail + "'";
    case RackError::BadValue: return where + ": bad value: " + result.detail;
    case RackError::DuplicateName: return where + ": a second unit named '" + result.detail + "'";
    // The reason comes from PortNameErrorText of the result's portError.
    case RackError::BadPort: return where + ": bad port: " + PortNameErrorText(result.portError);
    case RackError::NoUnits: return where + ": no [[unit]] in the rack file";
    }
    return "";
}

namespace {
// Any type other than kUnitTypeKV300, including an unknown value, is named KV200.
const char* UnitTypeText(int type) { return type == kUnitTypeKV300 ? "Unit Type KV300" : "Unit Type KV200"; }
} // namespace

std::string UnitTypeChangeText(int before, int now)
{
    // now is named twice because the document takes the type the unit reports. before KV200 and
    // now KV300 give the sentence shown in the header.
    return std::string("The unit reports ") + UnitTypeText(now) + ". The document was " + UnitTypeText(before) +
           " and is now " + UnitTypeText(now) + ".";
}
