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

#include "base/unit_type.h"
#include "comms/param_send.h"
#include "comms/port_name.h"
#include "comms/qt/port_factory.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "document/build_file.h"
#include "document/korveler_doc.h"

namespace {

constexpr int kExitFailure = 1;

UsageError Refused(const std::string& text) { return UsageError(text, UsageText::Unit); }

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
int BaudIndexOf(int baud)
{
    for (int i = 0; i < kBaudCount; ++i)
        if (BaudFor(i).baud == baud)
            return i;
    return -1;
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

// A unit command's line; each option is a member here and one line where
// the command is added.
struct UnitLine {
    std::string path;
    int slot = 0;
    std::string slotList;
    std::string out;
    int number = 0;
};

// Loads the file and takes the record of the slot and the file's unit type
// from it. Returns 0 when preset and unitTypeCode hold them, else the exit
// status.
int LoadSlotPreset(const UnitLine& line, PresetRecord& preset, int& unitTypeCode)
{
    CKorvelerDoc doc;
    if (!LoadDocument(doc, line.path) || !SlotsNameRecords(doc, {line.slot}))
        return kExitFileError;
    preset = doc.GetPresetRecord(doc.RecordOfSlot(line.slot));
    unitTypeCode = doc.UnitType();
    return 0;
}

int RunFrames(const UnitLine& line)
{
    PresetRecord preset;
    int type = kUnitTypeKV200;
    if (const int rc = LoadSlotPreset(line, preset, type))
        return rc;
    for (const GroupCall& c : CurrentPresetSequence())
        std::printf("%s\n", HexLine(BuildWriteFrame(preset, c.group, c.a, c.b, type)).c_str());
    return 0;
}

int RunBuild(const UnitLine& line)
{
    const std::vector<int> slotList = *ParseSlots(line.slotList);
    CKorvelerDoc doc;
    if (!LoadDocument(doc, line.path) || !SlotsNameRecords(doc, slotList))
        return kExitFileError;
    unsigned mask = 0;
    for (int s : slotList)
        mask |= 1u << s;
    const BuildFileResult r = WriteBuildFile(doc, mask, line.out, BuildStoreFrame);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return kExitFailure;
    }
    std::printf("Wrote %s: %zu preset(s), unit type %s\n", line.out.c_str(), slotList.size(),
                UnitTypeName(doc.UnitType()));
    return 0;
}

// The link on the named port (a device, "COM n" or a network serial server),
// starting at the given speed. A device is opened under whatever port index
// the link asks for. The Qt ports want a core application object on their
// thread even though no event loop runs.
struct DeviceLink {
    int appArgc = 1;
    char appName[11] = "korvel-cli";
    char* appArgv[2] = {appName, nullptr};
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<IBytePort> port;
    SerialLink link;
    DeviceLink(const PortName& name, int speed, int replyMarginMs)
        : app(QCoreApplication::instance() ? nullptr : new QCoreApplication(appArgc, appArgv)), port(MakeBytePort(name))
    {
        link.SetPort(port.get());
        link.SetConnectionType(1);
        link.SetBaudIndex(speed);
        link.SetReplyMarginMs(replyMarginMs);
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
        std::printf(", unit type \"%c\" (%s)", static_cast<char>(d.link.UnitType()), UnitTypeName(d.link.UnitType()));
    // A raw TCP server runs the line at the speed set in its own configuration.
    if (d.port->SpeedSetByServer())
        std::printf(", speed set by the server");
    else
        std::printf(", %d baud", BaudFor(d.link.BaudIndex()).baud);
    // Whether the unit sums its replies decides whether their sums are looked at.
    if (r != IdentifyResult::NoResponse)
        std::printf(", reply sums: %s", d.link.ReplySumsState() == ReplySums::Checked ? "checked" : "not checked");
    std::printf("\n");
    if (r != IdentifyResult::Ok) {
        std::fprintf(stderr, "%s\n", LinkMessageText(r));
        return kExitFailure;
    }
    return 0;
}

int RunSend(DeviceLink& d, const UnitLine& line)
{
    PresetRecord preset;
    int type = kUnitTypeKV200;
    if (const int rc = LoadSlotPreset(line, preset, type))
        return rc;
    // The link goes out as the file's unit type, as Korveler's would.
    d.link.SetUnitType(type);
    return ReportTransfer(SendPreset(d.link, preset));
}

int RunStore(DeviceLink& d, const UnitLine& line)
{
    const std::vector<int> slotList = *ParseSlots(line.slotList);
    CKorvelerDoc doc;
    if (!LoadDocument(doc, line.path) || !SlotsNameRecords(doc, slotList))
        return kExitFileError;
    if (const std::string names = NamesStoredWithQuestionMarks(doc, slotList); !names.empty())
        CliError(names);
    // Each line as soon as it is known and flushed, so a script or a person
    // reading the pipe sees the run move and what is stored already.
    const StoreRunResult run = StoreSelectionsToUnit(
        d.link, doc, slotList,
        [](const TransferProgress& p) {
            std::printf("%s\n", StoreWaitText(p.position).c_str());
            std::fflush(stdout);
        },
        [](int position, bool acknowledged) {
            std::printf("P%d %s\n", position, acknowledged ? "stored" : "not acknowledged");
            std::fflush(stdout);
        });
    if (!run.connected)
        return kExitFailure;
    if (run.stoppedAt >= 0)
        std::fprintf(stderr, "korvel-cli: store stopped at P%d\n", run.stoppedAt);
    return run.notAcked.empty() && run.stoppedAt < 0 ? 0 : kExitFailure;
}

int RunRecall(DeviceLink& d, const UnitLine& line)
{
    // The document only hears the type the unit reported on the way.
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const TransferResult r = RecallUnitPreset(d.link, doc, line.number);
    if (!r.connected)
        return kExitFailure;
    std::printf("Recall of unit preset %d %s\n", line.number, r.framesAcked == 1 ? "acknowledged" : "not acknowledged");
    return r.framesAcked == 1 ? 0 : kExitFailure;
}

// The commands' operands and options, each added with its help text and the
// words the program refuses a bad value with.
void AddFile(CLI::App& sub, UnitLine& line)
{
    sub.add_option("FILE.kvx", line.path, "The document to read.")->required()->type_name("");
}

void AddSlot(CLI::App& sub, UnitLine& line)
{
    const Refusal refused = Always(Refused("--slot takes a slot 0..9"));
    AddWholeNumber(sub.add_option("--slot", line.slot, "The slot of the preset.")->required()->type_name("S"), 0,
                   kPresetCount - 1, refused, refused);
}

void AddSlotList(CLI::App& sub, UnitLine& line)
{
    const CLI::Validator slotList(
        [](std::string& text) { return ParseSlots(text) ? std::string() : std::string("no slot list"); }, "");
    sub.add_option("--slots", line.slotList, "The slots of the presets, 0 to 9 separated by commas.")
        ->required()
        ->type_name("S,S,...")
        ->check(RefusedWith(slotList, Always(Refused("--slots takes slots 0..9 separated by commas"))));
}

// A command of the unit half with its parser and its refusals; the caller
// gives it its operands, options and run.
CliCommand UnitCommand(CLI::App& app, const std::string& name, const std::string& help, const std::string& takes)
{
    CliCommand c;
    c.parser = app.add_subcommand(name, help);
    c.refuseMissing = c.refuseExtra = Always(Refused(takes));
    c.usage = UsageText::Unit;
    return c;
}

// --port and --baud belong to the program: they may come before or after the command.
void AddPortOptions(CLI::App& app, PortOptions* po)
{
    std::vector<int> speeds;
    for (int i = 0; i < kBaudCount; ++i)
        speeds.push_back(BaudFor(i).baud);
    po->portOption =
        app.add_option("--port", po->device,
                       "The unit's port: a serial device, COM n, rfc2217://HOST:PORT or socket://HOST:PORT "
                       "(identify, send, store, recall).")
            ->type_name("DEV");
    const Refusal badSpeed = Always(Refused("--baud takes 2400, 4800, 9600, 19200, 38400, 57600 or 115200"));
    po->baudOption = AddWholeNumber(
        app.add_option("--baud", po->baud, "The line speed tried first (default 115200).")->type_name("N"), 1, 1000000,
        badSpeed, badSpeed);
    po->baudOption->check(RefusedWith(CLI::IsMember(speeds), badSpeed));
    const Refusal badMargin = Always(Refused(kReplyMarginRangeText));
    po->marginOption = AddWholeNumber(app.add_option("--reply-margin", po->replyMarginMs,
                                                     "Milliseconds (0 to 2000) added to every reply time-out, for "
                                                     "slow adapters and far servers (default 0).")
                                          ->type_name("MS"),
                                      0, kMaxReplyMarginMs, badMargin, badMargin);
    po->rackOption =
        app.add_option("--rack", po->rack, "A rack file: identify, send, store or recall on every unit of it at once.")
            ->type_name("FILE");
    po->unitsOption =
        app.add_option("--units", po->units, "With --rack: only the units of these names.")->type_name("NAME,...");
    po->jsonOption = app.add_flag("--json", po->json, "With --rack: the outcome of every unit as JSON.");
}

// frames and build: their output comes from the file alone.
void AddFileCommands(CLI::App& app, PortOptions* po, std::vector<CliCommand>& commands)
{
    // frames and build make their output from the file alone.
    const auto fileAlone = [po] {
        if (po->portOption->count() || po->baudOption->count() || po->marginOption->count())
            throw Refused("frames and build work on the file alone: no --port, --baud or --reply-margin");
        if (po->rackOption->count() || po->unitsOption->count() || po->jsonOption->count())
            throw Refused("frames and build work on the file alone: no --rack, --units or --json");
    };
    {
        auto line = std::make_shared<UnitLine>();
        CliCommand c = UnitCommand(app, "frames", "The frames that send the preset in slot S, in hex, one per line.",
                                   "frames takes FILE.kvx --slot S");
        AddFile(*c.parser, *line);
        AddSlot(*c.parser, *line);
        c.run = [line, fileAlone] {
            fileAlone();
            return RunFrames(*line);
        };
        commands.push_back(c);
    }
    {
        auto line = std::make_shared<UnitLine>();
        CliCommand c = UnitCommand(app, "build", "Write a preset build file of the presets in the slots given.",
                                   "build takes FILE.kvx --slots S,S,... --out OUT.bin");
        AddFile(*c.parser, *line);
        AddSlotList(*c.parser, *line);
        c.parser->add_option("--out", line->out, "The build file to write.")->required()->type_name("OUT.bin");
        c.run = [line, fileAlone] {
            fileAlone();
            return RunBuild(*line);
        };
        commands.push_back(c);
    }
}

// identify, send, store and recall: exchanges with the unit on --port.
void AddExchangeCommands(CLI::App& app, PortOptions* po, std::vector<CliCommand>& commands)
{
    // The exchanges with a unit: the device opened at the speed given.
    const auto onUnit = [po](const std::function<int(DeviceLink&)>& exchange) {
        if (po->unitsOption->count() || po->jsonOption->count())
            throw Refused("--units and --json go with --rack");
        if (po->device.empty())
            throw Refused("this command needs --port DEV");
        const PortName name = ParsePortName(po->device);
        if (!name.Ok())
            throw Refused("--port: " + std::string(PortNameErrorText(name.error)));
        DeviceLink d(name, BaudIndexOf(po->baud), po->replyMarginMs);
        return exchange(d);
    };
    // The same exchanges on every unit of a rack file; --rack and --port exclude each other.
    const auto rackGiven = [po] { return po->rackOption->count() > 0; };
    const auto onRack = [po](const RackRequest& request) {
        if (po->portOption->count() || po->baudOption->count())
            throw Refused("--rack takes each unit's port and speed from the rack file: no --port or --baud");
        return RunRackCommand(*po, request);
    };
    const std::string portFooter = "Needs --port DEV [--baud N] or --rack FILE [--units NAME,...] [--json], "
                                   "before or after the command; either takes --reply-margin MS.";

    {
        CliCommand c = UnitCommand(app, "identify", "Ask which unit answers: the result, its unit type and line speed.",
                                   "identify takes no operands");
        c.parser->footer(portFooter);
        c.run = [onUnit, onRack, rackGiven] {
            if (rackGiven())
                return onRack(RackRequest{RackCommandKind::Identify, {}, 0, {}, 0});
            return onUnit(RunIdentify);
        };
        commands.push_back(c);
    }
    {
        auto line = std::make_shared<UnitLine>();
        CliCommand c = UnitCommand(app, "send", "Send the preset in slot S to the unit's live settings.",
                                   "send takes FILE.kvx --slot S");
        AddFile(*c.parser, *line);
        AddSlot(*c.parser, *line);
        c.parser->footer(portFooter);
        c.run = [line, onUnit, onRack, rackGiven] {
            if (rackGiven())
                return onRack(RackRequest{RackCommandKind::Send, line->path, line->slot, {}, 0});
            return onUnit([line](DeviceLink& d) { return RunSend(d, *line); });
        };
        commands.push_back(c);
    }
    {
        auto line = std::make_shared<UnitLine>();
        CliCommand c = UnitCommand(app, "store", "Store the presets in the slots given in the unit's preset memories.",
                                   "store takes FILE.kvx --slots S,S,...");
        AddFile(*c.parser, *line);
        AddSlotList(*c.parser, *line);
        c.parser->footer(portFooter);
        c.run = [line, onUnit, onRack, rackGiven] {
            if (rackGiven())
                return onRack(RackRequest{RackCommandKind::Store, line->path, 0, *ParseSlots(line->slotList), 0});
            return onUnit([line](DeviceLink& d) { return RunStore(d, *line); });
        };
        commands.push_back(c);
    }
    {
        auto line = std::make_shared<UnitLine>();
        const std::string takes = "recall takes a unit preset number 1..10";
        CliCommand c = UnitCommand(app, "recall", "Make the unit recall its stored preset N.", takes);
        AddWholeNumber(c.parser->add_option("N", line->number, "The unit preset, 1 to 10.")->required(), 1,
                       kPresetCount, Always(Refused(takes)), Always(Refused(takes)));
        c.parser->footer(portFooter);
        c.run = [line, onUnit, onRack, rackGiven] {
            if (rackGiven())
                return onRack(RackRequest{RackCommandKind::Recall, {}, 0, {}, line->number});
            return onUnit([line](DeviceLink& d) { return RunRecall(d, *line); });
        };
        commands.push_back(c);
    }
}

} // namespace

void AddUnitCommands(CLI::App& app, PortOptions& portOptions, std::vector<CliCommand>& commands)
{
    AddPortOptions(app, &portOptions);
    AddFileCommands(app, &portOptions, commands);
    AddExchangeCommands(app, &portOptions, commands);
}

void PrintUnitUsage(std::FILE* to)
{
    std::fputs("usage: korvel-cli frames FILE.kvx --slot S\n"
               "       korvel-cli build FILE.kvx --slots S,S,... --out OUT.bin\n"
               "       korvel-cli --port DEV [--baud N] [--reply-margin MS] identify\n"
               "       korvel-cli --port DEV [--baud N] [--reply-margin MS] send FILE.kvx --slot S\n"
               "       korvel-cli --port DEV [--baud N] [--reply-margin MS] store FILE.kvx --slots S,S,...\n"
               "       korvel-cli --port DEV [--baud N] [--reply-margin MS] recall N\n"
               "       korvel-cli --rack FILE [--units NAME,...] [--json] [--reply-margin MS]\n"
               "                  identify | send | store | recall ...\n",
               to);
}
