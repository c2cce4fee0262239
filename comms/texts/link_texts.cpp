#include "comms/texts/link_texts.h"

#include <algorithm>
#include <cstdio>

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
    return "";
}

std::string RackErrorText(const RackReadResult& result, const std::string& path)
{
    std::string where = path;
    if (result.line > 0)
        where += ":" + std::to_string(result.line);
    switch (result.error) {
    case RackError::None: return "";
    case RackError::CannotOpen: return path + ": cannot read the rack file";
    case RackError::Syntax: return where + ": not a rack file: " + result.detail;
    case RackError::UnknownKey: return where + ": unknown key '" + result.detail + "'";
    case RackError::MissingKey: return where + ": a unit needs '" + result.detail + "'";
    case RackError::BadValue: return where + ": bad value: " + result.detail;
    case RackError::DuplicateName: return where + ": a second unit named '" + result.detail + "'";
    case RackError::BadPort: return where + ": bad port: " + PortNameErrorText(result.portError);
    case RackError::NoUnits: return where + ": no [[unit]] in the rack file";
    }
    return "";
}

namespace {
const char* UnitTypeText(int type) { return type == kUnitTypeKV300 ? "Unit Type KV300" : "Unit Type KV200"; }
} // namespace

std::string UnitTypeChangeText(int before, int now)
{
    return std::string("The unit reports ") + UnitTypeText(now) + ". The document was " + UnitTypeText(before) +
           " and is now " + UnitTypeText(now) + ".";
}

std::string StoreWaitText(int position)
{
    char text[48];
    std::snprintf(text, sizeof text, "Sending Preset %i Data", position);
    return text;
}

namespace {

// "P1", "P1, P3", "P1–P9" (an en dash joins three or more in a row).
std::string PositionList(const std::vector<int>& positions)
{
    std::string text;
    for (std::size_t i = 0; i < positions.size();) {
        std::size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += "P" + std::to_string(positions[i]);
        if (j >= i + 2)
            text += "\u2013P" + std::to_string(positions[j]);
        else if (j == i + 1)
            text += ", P" + std::to_string(positions[j]);
        i = j + 1;
    }
    return text;
}

bool Contains(const std::vector<int>& list, int p) { return std::find(list.begin(), list.end(), p) != list.end(); }

} // namespace

std::string StoreRunSummary(const std::vector<int>& positions, const StoreRunResult& run)
{
    std::vector<int> noResponse;
    std::vector<int> cancelled;
    bool stopped = !run.connected;
    bool cancelling = false;
    for (const int p : positions) {
        if (p == run.stoppedAt)
            stopped = true;
        if (p == run.cancelledAt)
            cancelling = true;
        const bool handled = Contains(run.stored, p) || Contains(run.notAcked, p);
        if (cancelling && !handled)
            cancelled.push_back(p);
        else if (stopped && !handled)
            noResponse.push_back(p);
    }
    std::string text;
    if (!run.stored.empty())
        text += "Stored " + PositionList(run.stored) + ".";
    if (!run.notAcked.empty())
        text +=
            std::string(text.empty() ? "" : "\n") + "Not stored " + PositionList(run.notAcked) + ": not acknowledged.";
    if (!noResponse.empty())
        text += std::string(text.empty() ? "" : "\n") + "Not stored " + PositionList(noResponse) + ": no response.";
    if (!cancelled.empty())
        text += std::string(text.empty() ? "" : "\n") + "Not stored " + PositionList(cancelled) + ": cancelled.";
    return text;
}

std::string QuestionMarkNamesText(const std::vector<int>& misfits)
{
    if (misfits.empty())
        return {};
    return "Names with characters a unit cannot store, stored with '?' in their place: " + PositionList(misfits) + ".";
}
