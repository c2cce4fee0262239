// Unit commands of korvel-cli: the frames a preset turns into, the preset
// build file, and the exchanges with a unit on a serial device (identify,
// send the current preset, store presets, recall a unit preset).
#include "tools/cli/cli_commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comms/param_send.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "document/build_file.h"
#include "document/korveler_doc.h"
#include "document/program_values.h"

namespace {

constexpr int kExitFailure = 1;

struct UnitArgs {
    std::string command;
    std::vector<std::string> operands;
    std::optional<std::string> port;
    std::optional<std::string> baud;
    std::optional<std::string> slot;
    std::optional<std::string> slotList;
    std::optional<std::string> out;
};

bool IsUnitCommand(const std::string& word)
{
    return word == "frames" || word == "build" || word == "identify" || word == "send" || word == "store" ||
           word == "recall";
}

int Usage(const char* why)
{
    std::fprintf(stderr, "korvel-cli: %s\n", why);
    std::fprintf(stderr,
                 "usage: korvel-cli frames FILE.kvx --slot S\n"
                 "       korvel-cli build FILE.kvx --slots S,S,... --out OUT.bin\n"
                 "       korvel-cli --port DEV [--baud N] identify\n"
                 "       korvel-cli --port DEV [--baud N] send FILE.kvx --slot S\n"
                 "       korvel-cli --port DEV [--baud N] store FILE.kvx --slots S,S,...\n"
                 "       korvel-cli --port DEV [--baud N] recall N\n");
    return kExitUsage;
}

// Whole decimal number within lo..hi, nothing else.
std::optional<int> ParseInt(const std::string& text, int lo, int hi)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

// "2,5" -> {2, 5}: slots 0..9, ascending, each once (the order the unit and
// the build file take them in, whatever order they were typed in).
std::optional<std::vector<int>> ParseSlots(const std::string& text)
{
    bool chosen[kPresetCount] = {};
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto s = ParseInt(item, 0, kPresetCount - 1);
        if (!s)
            return std::nullopt;
        chosen[*s] = true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::vector<int> slotList;
    for (int s = 0; s < kPresetCount; ++s)
        if (chosen[s])
            slotList.push_back(s);
    return slotList;
}

// Line speed in baud -> baudIndex.
std::optional<int> BaudIndexOf(const std::string& text)
{
    const auto baud = ParseInt(text, 1, 1000000);
    if (!baud)
        return std::nullopt;
    for (int i = 0; i < kBaudCount; ++i)
        if (BaudFor(i).baud == *baud)
            return i;
    return std::nullopt;
}

// Splits options (anywhere on the line) from the command and its operands.
// Returns false on an option without its value or one given twice.
bool ParseUnitArgs(const std::vector<std::string>& args, UnitArgs& out, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string>* target = nullptr;
        if (a == "--port")
            target = &out.port;
        else if (a == "--baud")
            target = &out.baud;
        else if (a == "--slot")
            target = &out.slot;
        else if (a == "--slots")
            target = &out.slotList;
        else if (a == "--out")
            target = &out.out;
        if (target) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            if (target->has_value()) {
                error = a + " given twice";
                return false;
            }
            *target = args[++i];
        } else if (out.command.empty()) {
            out.command = a;
        } else {
            out.operands.push_back(a);
        }
    }
    return true;
}

std::string HexLine(const std::vector<std::uint8_t>& bytes)
{
    std::string line;
    char hex[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        line += hex;
    }
    return line;
}

// A file's slot table may name a record the document does not have; sending
// or building such a slot would quietly carry another preset's settings.
bool SlotsNameRecords(const CKorvelerDoc& doc, const std::vector<int>& chosen)
{
    for (int s : chosen) {
        if (doc.RecordOfSlot(s) < 0) {
            std::fprintf(stderr, "korvel-cli: slot %d names no preset record\n", s);
            return false;
        }
    }
    return true;
}

const char* ResultName(IdentifyResult r)
{
    switch (r) {
    case IdentifyResult::Ok: return "Ok";
    case IdentifyResult::NoResponse: return "NoResponse";
    case IdentifyResult::BadResponse: return "BadResponse";
    case IdentifyResult::WrongDevice: return "WrongDevice";
    case IdentifyResult::PortFailure: return "PortFailure";
    }
    return "?";
}

const char* UnitTypeName(int code)
{
    switch (code) {
    case kUnitTypeKV200: return "KV200";
    case kUnitTypeKV300: return "KV300";
    default: return "unknown";
    }
}

// The FILE.kvx --slot S form: loads the file and makes the slot's record
// current. Returns 0 when doc is ready, else the exit status.
int LoadSlotPreset(const UnitArgs& a, const char* usage, CKorvelerDoc& doc)
{
    if (a.operands.size() != 1 || !a.slot || a.slotList || a.out)
        return Usage(usage);
    const auto slot = ParseInt(*a.slot, 0, kPresetCount - 1);
    if (!slot)
        return Usage("--slot takes a slot 0..9");
    if (!LoadDocument(doc, a.operands[0]) || !SlotsNameRecords(doc, {*slot}))
        return kExitFileError;
    doc.SetCurrentPreset(doc.presetOrder[*slot]);
    return 0;
}

int RunFrames(const UnitArgs& a)
{
    CKorvelerDoc doc;
    if (const int rc = LoadSlotPreset(a, "frames takes FILE.kvx --slot S", doc))
        return rc;
    for (const GroupCall& c : CurrentPresetSequence())
        std::printf("%s\n", HexLine(BuildWriteFrame(doc, c.group, c.a, c.b, unitType)).c_str());
    return 0;
}

int RunBuild(const UnitArgs& a)
{
    if (a.operands.size() != 1 || !a.slotList || !a.out || a.slot)
        return Usage("build takes FILE.kvx --slots S,S,... --out OUT.bin");
    const auto slotList = ParseSlots(*a.slotList);
    if (!slotList)
        return Usage("--slots takes slots 0..9 separated by commas");
    CKorvelerDoc doc;
    if (!LoadDocument(doc, a.operands[0]) || !SlotsNameRecords(doc, *slotList))
        return kExitFileError;
    unsigned mask = 0;
    for (int s : *slotList)
        mask |= 1u << s;
    const BuildFileResult r = WriteBuildFile(doc, mask, *a.out, BuildStoreFrame);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return kExitFailure;
    }
    std::printf("Wrote %s: %zu preset(s), unit type %s\n", a.out->c_str(), slotList->size(), UnitTypeName(unitType));
    return 0;
}

// The link on the given device, starting at the given speed. The device is
// opened under whatever port index the link asks for. QSerialPort wants a
// core application object on its thread even though no event loop runs.
struct DeviceLink {
    int appArgc = 1;
    char appName[11] = "korvel-cli";
    char* appArgv[2] = {appName, nullptr};
    std::unique_ptr<QCoreApplication> app;
    QtSerialPort port;
    SerialLink link;
    DeviceLink(const std::string& device, int speed)
        : app(QCoreApplication::instance() ? nullptr : new QCoreApplication(appArgc, appArgv))
    {
        port.SetDeviceOverride(device);
        link.SetPort(&port);
        link.SetConnectionType(1);
        link.SetBaudIndex(speed);
    }
};

int ReportTransfer(const TransferResult& r)
{
    if (!r.connected)
        return kExitFailure; // the connect step has said why
    std::printf("%d of %d frame(s) acknowledged\n", r.framesAcked, r.framesSent);
    if (r.framesAcked != r.framesSent) {
        std::fprintf(stderr, "korvel-cli: %d frame(s) not acknowledged\n", r.framesSent - r.framesAcked);
        return kExitFailure;
    }
    return 0;
}

int RunIdentify(DeviceLink& d)
{
    if (!d.link.OpenPort(1)) {
        std::fprintf(stderr, "%s\n%s\n", LinkMessageText(IdentifyResult::PortFailure),
                     PortErrorText(d.link.LastOpenError()).c_str());
        return kExitFailure;
    }
    const IdentifyResult r = IdentifyUnit(d.link);
    AdoptReportedUnitType(d.link);
    std::printf("IdentifyResult %s", ResultName(r));
    if (r != IdentifyResult::NoResponse)
        std::printf(", unit type \"%c\" (%s)", static_cast<char>(unitType), UnitTypeName(unitType));
    std::printf(", %d baud\n", BaudFor(d.link.BaudIndex()).baud);
    if (r != IdentifyResult::Ok) {
        std::fprintf(stderr, "%s\n", LinkMessageText(r));
        return kExitFailure;
    }
    return 0;
}

int RunSend(DeviceLink& d, const UnitArgs& a)
{
    CKorvelerDoc doc;
    if (const int rc = LoadSlotPreset(a, "send takes FILE.kvx --slot S", doc))
        return rc;
    return ReportTransfer(SendCurrentPreset(d.link, doc));
}

int RunStore(DeviceLink& d, const UnitArgs& a)
{
    if (a.operands.size() != 1 || !a.slotList || a.slot || a.out)
        return Usage("store takes FILE.kvx --slots S,S,...");
    const auto slotList = ParseSlots(*a.slotList);
    if (!slotList)
        return Usage("--slots takes slots 0..9 separated by commas");
    CKorvelerDoc doc;
    if (!LoadDocument(doc, a.operands[0]) || !SlotsNameRecords(doc, *slotList))
        return kExitFileError;
    const StoreRunResult run = StoreSelectionsToUnit(d.link, doc, *slotList, [](const TransferProgress& p) {
        std::printf("%s\n", StoreWaitText(p.position).c_str());
        std::fflush(stdout);
    });
    if (!run.connected)
        return kExitFailure;
    for (int s : run.stored)
        std::printf("P%d stored\n", s);
    for (int s : run.notAcked)
        std::printf("P%d not acknowledged\n", s);
    if (run.stoppedAt >= 0)
        std::fprintf(stderr, "korvel-cli: store stopped at P%d\n", run.stoppedAt);
    return run.notAcked.empty() && run.stoppedAt < 0 ? 0 : kExitFailure;
}

int RunRecall(DeviceLink& d, const UnitArgs& a)
{
    if (a.operands.size() != 1 || a.slot || a.slotList || a.out)
        return Usage("recall takes a unit preset number 1..10");
    const auto number = ParseInt(a.operands[0], 1, kPresetCount);
    if (!number)
        return Usage("recall takes a unit preset number 1..10");
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const TransferResult r = RecallUnitPreset(d.link, doc, *number);
    if (r.connected)
        std::printf("Recall of unit preset %d %s\n", *number, r.framesAcked == 1 ? "acknowledged" : "not acknowledged");
    if (!r.connected)
        return kExitFailure;
    return r.framesAcked == 1 ? 0 : kExitFailure;
}

} // namespace

int RunUnitCommand(const std::vector<std::string>& args)
{
    UnitArgs a;
    std::string error;
    if (!ParseUnitArgs(args, a, error))
        return IsUnitCommand(a.command) || a.port ? Usage(error.c_str()) : kNotMine;
    if (!IsUnitCommand(a.command))
        return a.port ? Usage("--port needs identify, send, store or recall") : kNotMine;

    const bool needsPort = a.command != "frames" && a.command != "build";
    if (!needsPort) {
        if (a.port || a.baud)
            return Usage("frames and build work on the file alone: no --port or --baud");
        return a.command == "frames" ? RunFrames(a) : RunBuild(a);
    }
    if (!a.port || a.port->empty())
        return Usage("this command needs --port DEV");
    int speed = 6; // 115200 baud unless told otherwise
    if (a.baud) {
        const auto index = BaudIndexOf(*a.baud);
        if (!index)
            return Usage("--baud takes 2400, 4800, 9600, 19200, 38400, 57600 or 115200");
        speed = *index;
    }
    if (a.command == "identify" && !a.operands.empty())
        return Usage("identify takes no operands");

    DeviceLink d(*a.port, speed);
    if (a.command == "identify")
        return RunIdentify(d);
    if (a.command == "send")
        return RunSend(d, a);
    if (a.command == "store")
        return RunStore(d, a);
    return RunRecall(d, a);
}
