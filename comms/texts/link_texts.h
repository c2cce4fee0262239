#pragma once
// The words of the link's result codes. The link and the rack file answer
// with closed codes and data (unit types, the reason the system gave); the
// windows and the command-line tools show these texts for them, so all say
// the same thing in the same words. Nothing here talks to a unit or asks
// the user anything, and nothing needs a preset document (the words of the
// preset transfers are in telling_link.h).
#include <string>

#include "comms/framing.h"
#include "comms/port_name.h"
#include "comms/rack_file.h"
#include "comms/serial_link.h"

// Why a connect failed; a port that will not open is kCannotOpenPortText.
inline constexpr const char* kNoResponseText = "No Response from any Device";
inline constexpr const char* kBadResponseText = "Incorrect Response from Device";
inline constexpr const char* kWrongDeviceText = "Incorrect Device Responding";

// The message shown when an identify or connect fails; "" for Ok.
const char* LinkMessageText(IdentifyResult result);

// The programs' refusal of a --reply-margin outside ReplyMarginValid.
// Message of a port that cannot be opened, shown by the port dialog and the
// connect step.
inline constexpr const char* kCannotOpenPortText = "Cannot Open this COM port !";

// The line under that message: the reason the system gave for an open that
// failed ("" for PortError::Ok).
std::string PortErrorText(PortError error);

inline constexpr const char* kReplyMarginRangeText = "--reply-margin takes 0 to 2000 (milliseconds)";

// A short English reason for a refused port name ("" for None).
const char* PortNameErrorText(PortNameError error);

// A short English sentence for a rack file's result,
// "rack.toml:12: unknown key 'sped'" ("" for None).
std::string RackErrorText(const RackReadResult& result, const std::string& path);

// The notice of a unit of the other type: "The unit reports Unit Type KV300.
// The document was Unit Type KV200 and is now Unit Type KV300."
std::string UnitTypeChangeText(int before, int now);
