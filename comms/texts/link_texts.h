#pragma once
// The words of the link's result codes. The link, its transfers and the
// rack file answer with closed codes and data (positions, unit types, the
// reason the system gave); the windows and the command-line tool show
// these texts for them, so both say the same thing in the same words.
// Nothing here talks to a unit or asks the user anything.
#include <string>
#include <vector>

#include "comms/framing.h"
#include "comms/port_name.h"
#include "comms/rack_file.h"
#include "comms/serial_link.h"
#include "comms/transfers.h"

// Why a connect failed; a port that will not open is kCannotOpenPortText.
inline constexpr const char* kNoResponseText = "No Response from any Device";
inline constexpr const char* kBadResponseText = "Incorrect Response from Device";
inline constexpr const char* kWrongDeviceText = "Incorrect Device Responding";

// The message shown when an identify or connect fails; "" for Ok.
const char* LinkMessageText(IdentifyResult result);

// The programs' refusal of a --reply-margin outside ReplyMarginValid.
inline constexpr const char* kReplyMarginRangeText = "--reply-margin takes 0 to 2000 (milliseconds)";

// A short English reason for a refused port name ("" for None).
const char* PortNameErrorText(PortNameError error);

// A short English sentence for a rack file's result,
// "rack.toml:12: unknown key 'sped'" ("" for None).
std::string RackErrorText(const RackReadResult& result, const std::string& path);

// The notice of a unit of the other type: "The unit reports Unit Type KV300.
// The document was Unit Type KV200 and is now Unit Type KV300."
std::string UnitTypeChangeText(int before, int now);

// The text of the wait window while a position is stored.
std::string StoreWaitText(int position);

// What a store run did, for the window and the command line: "Stored P0." and
// "Not stored P1–P9: no response." (runs of positions joined), one sentence a
// line. A position the unit did not acknowledge is "not acknowledged"; one
// after the unit stopped answering, or when it never answered, "no response";
// one left out by a Cancel, "cancelled".
std::string StoreRunSummary(const std::vector<int>& positions, const StoreRunResult& run);

// The warning before a store naming the positions whose preset names a unit
// cannot keep as they are (MisfitNamePositions); empty for none.
std::string QuestionMarkNamesText(const std::vector<int>& misfits);
