// korvel-cli --rack: identify, send, store or recall on every unit of a rack
// file at once, each on its own port; a line per unit as it finishes, a
// summary, or the whole outcome as JSON. The exit status is 0 only when every
// unit succeeded.
#include "tools/cli/cli_commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/unit_type.h"
#include "comms/port_name.h"
#include "comms/qt/port_factory.h"
#include "comms/rack_file.h"
#include "comms/rack_preset_jobs.h"
#include "comms/serial_link.h"
#include "comms/texts/link_texts.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"

namespace {

// Status when at least one unit failed; a bad rack file, unit list or document returns
// kExitFileError or kExitUsage before any unit is reached.
constexpr int kExitFailure = 1;

const char* TypeName(int code)
{
    switch (code) {
    case kUnitTypeKV200: return "KV200";
    case kUnitTypeKV300: return "KV300";
    default: return "unknown";
    }
}

// Slot numbers joined with a "P" prefix each, e.g. {2, 5} gives "P2 P5"; an empty list gives an
// empty string.
std::string SlotList(const std::vector<int>& slotList)
{
    std::string text;
    for (int s : slotList)
        text += (text.empty() ? "P" : " P") + std::to_string(s);
    return text;
}

// What happened on one unit, in the program's words.
std::string OutcomeText(const RackRequest& request, const RackJobResult& r)
{
    // Failures return their own text here; only RackStep::Ok breaks out to build the success line
    // below.
    switch (r.step) {
    case RackStep::PortFailure: return std::string(kCannotOpenPortText) + ": " + PortErrorText(r.portError);
    case RackStep::NotIdentified: {
        std::string text = LinkMessageText(r.identify);
        // A store that fails part way names the failing slot and those already stored, e.g. " at
        // P5 (stored P2)".
        if (request.kind == RackCommandKind::Store && !r.stored.empty())
            text += " at P" + std::to_string(r.failedSlot) + " (stored " + SlotList(r.stored) + ")";
        return text;
    }
    case RackStep::NotAcknowledged:
        if (request.kind == RackCommandKind::Store)
            return "P" + std::to_string(r.failedSlot) + " not acknowledged" +
                   (r.stored.empty() ? std::string() : " (stored " + SlotList(r.stored) + ")");
        // For send, e.g. framesSent 5 and framesAcked 3 gives "2 of 5 frame(s) not acknowledged".
        return std::to_string(r.framesSent - r.framesAcked) + " of " + std::to_string(r.framesSent) +
               " frame(s) not acknowledged";
    case RackStep::Ok: break;
    }
    // E.g. a store to a KV300 at 115200 baud reads "ok, KV300, 115200 baud, stored P2 P5".
    std::string text = std::string("ok, ") + TypeName(r.unitType) + ", " +
                       (r.speedSetByServer ? std::string("speed set by the server") : std::to_string(r.baud) + " baud");
    switch (request.kind) {
    case RackCommandKind::Identify: break;
    case RackCommandKind::Send: text += ", " + std::to_string(r.framesAcked) + " frames acknowledged"; break;
    case RackCommandKind::Store: text += ", stored " + SlotList(r.stored); break;
    case RackCommandKind::Recall: text += ", recalled " + std::to_string(request.number); break;
    }
    return text;
}

// The units --units names, in the rack's order; a name the rack lacks is refused.
bool ChooseUnits(const std::string& list, std::vector<RackUnit>& units)
{
    // No --units keeps every unit of the rack.
    if (list.empty())
        return true;
    std::set<std::string> wanted;
    std::size_t start = 0;
    // Each comma-separated item goes into the set, empty ones too (as from "a," or "a,,b");
    // repeated names collapse into one.
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        wanted.insert(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Every name is checked before any unit is dropped, so one unknown name refuses the whole run
    // instead of running a subset.
    for (const std::string& name : wanted) {
        bool found = false;
        for (const RackUnit& u : units)
            found = found || u.name == name;
        if (!found) {
            CliError("--units: the rack has no unit named '" + TerminalText(name) + "'");
            return false;
        }
    }
    std::vector<RackUnit> chosen;
    // Walking the rack rather than the set keeps the rack's order, whatever order --units gave.
    for (RackUnit& u : units)
        if (wanted.count(u.name))
            chosen.push_back(std::move(u));
    units = std::move(chosen);
    return true;
}

// One document per unit, read before anything is sent: the jobs run at once
// and each changes its document's current preset.
bool LoadDocuments(const RackRequest& request, std::size_t count, std::vector<std::unique_ptr<CKorvelerDoc>>& docs)
{
    // Identify and recall read no document; docs stays empty and JobFor never indexes it for them.
    if (request.kind != RackCommandKind::Send && request.kind != RackCommandKind::Store)
        return true;
    std::vector<int> slotList =
        request.kind == RackCommandKind::Send ? std::vector<int>{request.slot} : request.slotList;
    // The file is loaded once per unit so docs[i] belongs to units[i] alone; JobFor relies on that
    // index match. Any load or slot failure stops here with docs only partly filled.
    for (std::size_t i = 0; i < count; ++i) {
        auto doc = std::make_unique<CKorvelerDoc>();
        if (!LoadDocument(*doc, request.kvx))
            return false;
        for (int s : slotList) {
            if (doc->RecordOfSlot(s) < 0) {
                CliError("slot " + std::to_string(s) + " names no preset record");
                return false;
            }
        }
        docs.push_back(std::move(doc));
    }
    return true;
}

RackJob JobFor(const RackRequest& request, std::vector<std::unique_ptr<CKorvelerDoc>>& docs, int replyMarginMs)
{
    // request and docs are captured by reference, so both must outlive RunRack; in RunRackCommand
    // they are locals that live until it returns.
    return [&request, &docs, replyMarginMs](std::size_t i, const RackUnit&, SerialLink& link) {
        link.SetReplyMarginMs(replyMarginMs);
        switch (request.kind) {
        case RackCommandKind::Identify: return RackIdentify(link);
        case RackCommandKind::Send: return RackSend(link, *docs[i], request.slot);
        case RackCommandKind::Store: return RackStore(link, *docs[i], request.slotList);
        case RackCommandKind::Recall: break;
        }
        // Recall breaks out of the switch and is handled here, so every path of the job returns a
        // result.
        return RackRecall(link, request.number);
    };
}

std::string UnitLineText(const RackUnit& unit, const RackRequest& request, const RackUnitResult& r)
{
    char seconds[32];
    // Milliseconds to seconds with two decimals, e.g. 1234 gives "1.23 s".
    std::snprintf(seconds, sizeof seconds, "%.2f s", static_cast<double>(r.ms) / 1000.0);
    // Names and ports from the rack file pass through TerminalText before printing.
    return TerminalText(unit.name) + "  " + TerminalText(unit.port) + "  " + (r.result.Ok() ? "" : "FAILED: ") +
           OutcomeText(request, r.result) + "  " + seconds;
}

void PrintJson(const std::vector<RackUnit>& units, const RackRequest& request,
               const std::vector<RackUnitResult>& results, int succeeded)
{
    nlohmann::ordered_json out;
    out["units"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const RackJobResult& r = results[i].result;
        nlohmann::ordered_json u;
        u["name"] = units[i].name;
        u["port"] = units[i].port;
        u["ok"] = r.Ok();
        u["result"] = OutcomeText(request, r);
        u["ms"] = results[i].ms;
        // A unit type code of 0 becomes null, as does a baud of 0 or a speed set by the server.
        u["unitType"] = r.unitType ? nlohmann::ordered_json(TypeName(r.unitType)) : nlohmann::ordered_json(nullptr);
        u["baud"] =
            r.speedSetByServer || r.baud == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.baud);
        // The stored slot list appears only for store requests, for successes and failures alike.
        if (request.kind == RackCommandKind::Store)
            u["stored"] = r.stored;
        out["units"].push_back(u);
    }
    out["succeeded"] = succeeded;
    out["failed"] = static_cast<int>(units.size()) - succeeded;
    std::printf("%s\n", out.dump(2).c_str());
}

} // namespace

int RunRackCommand(const PortOptions& po, const RackRequest& request)
{
    // An unreadable or malformed rack file ends the run before any port is opened.
    RackReadResult read = ReadRackFile(po.rack);
    if (read.error != RackError::None) {
        CliError(TerminalText(RackErrorText(read, po.rack)));
        return kExitFileError;
    }
    std::vector<RackUnit> units = std::move(read.rack.units);
    if (!ChooseUnits(po.units, units))
        return kExitUsage;
    std::vector<std::unique_ptr<CKorvelerDoc>> docs;
    if (!LoadDocuments(request, units.size(), docs))
        return kExitFileError;

    // The Qt ports want a core application object even though no event loop runs.
    int argc = 1;
    char name[] = "korvel-cli";
    char* argv[] = {name, nullptr};
    // A core application object is made only when none exists yet; the unique_ptr keeps it alive
    // past RunRack and deletes it on return.
    std::unique_ptr<QCoreApplication> app(QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv));

    std::mutex printing;
    SteadyClock clock;
    // The per-unit callback can run from several jobs at once, so the mutex keeps each printed
    // line whole and the flush shows it as soon as that unit finishes.
    const std::vector<RackUnitResult> results = RunRack(
        units, [](const RackUnit& unit) { return MakeBytePort(ParsePortName(unit.port)); },
        JobFor(request, docs, po.replyMarginMs), clock,
        [&](std::size_t i, const RackUnitResult& r) {
            // With --json nothing is printed per unit, so stdout holds only the final JSON
            // document.
            if (po.json)
                return;
            const std::lock_guard<std::mutex> lock(printing);
            std::printf("%s\n", UnitLineText(units[i], request, r).c_str());
            std::fflush(stdout);
        },
        SpawnQThread());

    int succeeded = 0;
    for (const RackUnitResult& r : results)
        succeeded += r.result.Ok() ? 1 : 0;
    if (po.json)
        PrintJson(units, request, results, succeeded);
    else
        std::printf("%d of %zu unit(s) succeeded\n", succeeded, units.size());
    // With a rack of no units, succeeded and the count are both 0, so the status is 0.
    return succeeded == static_cast<int>(units.size()) ? 0 : kExitFailure;
}
