// Document commands of korvel-cli: new, show, response. Every command builds
// its whole output first and writes it only when nothing failed, so an error
// never leaves half a listing or half a file behind.
#include "tools/cli/cli_commands.h"

#include "base/safe_save.h"
#include "base/utf16_text.h"
#include "document/korveler_doc.h"
#include "document/kvx_file.h"
#include "document/output_response.h"
#include "base/unit_type.h"
#include "document/report_texts.h"
#include "dsp/realised_response.h"
#include "dsp/response.h"
#include "dsp/scales.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every refusal in these commands is a usage error that asks for the full usage text.
UsageError Refused(const std::string& text) { return UsageError(text, UsageText::Full); }

// Each line gets its '\n' here; the whole output is built in one string and written only at the
// end.
void Append(std::string& out, const std::string& line)
{
    out += line;
    out += '\n';
}

// Known types get their names. Any other stored value is shown as its number, such as "Unit type
// 7", so an unexpected type stays visible.
std::string UnitTypeText(int type)
{
    if (type == kUnitTypeKV200)
        return "Unit Type KV200";
    if (type == kUnitTypeKV300)
        return "Unit Type KV300";
    return "Unit type " + std::to_string(type);
}

// The tool keeps no settings: widths read as Q, the program's default.
constexpr int kShowQ = 1;

// One slot as the settings report shows its preset: name, then per output
// the crossover, gain, delay and limiter, then the bands in use.
void ShowSlot(CKorvelerDoc& doc, int slot, std::string& out)
{
    // A slot holds a record index in presetOrder. A negative record means the entry names no
    // record; the stored entry is then printed so the slot still gets its line.
    const int record = doc.RecordOfSlot(slot);
    if (record < 0) {
        Append(out, "P" + std::to_string(slot) + " : (no preset record " + std::to_string(doc.presetOrder[slot]) + ")");
        return;
    }
    // The getters below take only an output and a band, so the record is made current first. This
    // is why the document is not const, and it is left on the last slot shown.
    doc.SetCurrentPreset(record);
    Append(out, "P" + std::to_string(slot) + " : " + TerminalText(doc.GetName(record)));
    for (int o = 0; o < kOutputsShown; ++o) {
        Append(out, "  Output " + std::to_string(o + 1));
        for (const ReportChannelRow& row : ReportChannelRows())
            Append(out, std::string("    ") + row.caption + ": " + row.text(doc, o));
        // Stops at the number of bands in use and never passes kBandCount, even when the stored
        // count is larger.
        for (int b = 0; b < doc.PeqBandsInUse() && b < kBandCount; ++b) {
            const int type = doc.GetPeqType(o, b);
            Append(out, "    PEQ " + std::to_string(b + 1) + ": Freq. " + FormatFrequency(doc.GetPeqFreq(o, b)) + "  " +
                            ReportWidthCaption(kShowQ) + " " + FormatWidth(doc.GetPeqWidth(o, b), type, kShowQ) +
                            "  Gain " + ReportBandGainText(doc, o, b) + "  Type " + FormatFilterType(type, true));
        }
    }
    // Last, as the report prints them below the graph; a note of several
    // lines stays on one line here, its line ends escaped.
    const std::string notes = TerminalText(doc.GetNotes());
    // An empty note still prints its caption, without a trailing space.
    Append(out, notes.empty() ? "  Notes:" : "  Notes: " + notes);
}

// The unit type line comes first, then one block per slot in slot order, 0 to kPresetCount - 1.
std::string ShowText(CKorvelerDoc& doc)
{
    std::string out;
    Append(out, UnitTypeText(doc.UnitType()));
    for (int s = 0; s < kPresetCount; ++s)
        ShowSlot(doc, s, out);
    return out;
}

// The stored integers of every record, by record index (not by slot).
std::string ShowJson(const CKorvelerDoc& doc, int fileVersion)
{
    using Json = nlohmann::ordered_json;
    // ordered_json keeps keys in insertion order, so the object reads in the order written here.
    Json j;
    // The version LoadDocument read from the file's first two bytes.
    j["version"] = fileVersion;
    j["unitType"] = doc.UnitType();
    j["peqBandsInUse"] = doc.PeqBandsInUse();
    j["presetOrder"] = Json::array();
    // The entries are record indexes, so presets[presetOrder[s]] is the preset of slot s.
    for (int s = 0; s < kPresetCount; ++s)
        j["presetOrder"].push_back(doc.presetOrder[s]);
    j["presets"] = Json::array();
    for (int p = 0; p < kPresetCount; ++p) {
        Json preset;
        // Each text is converted within its fixed count of UTF-16 units.
        preset["name"] = Utf16ToUtf8(doc.name[p], kNameUnits);
        preset["notes"] = Utf16ToUtf8(doc.notes[p], kNotesUnits);
        preset["spareText"] = Utf16ToUtf8(doc.spareText[p], kSpareTextUnits);
        preset["spareValue"] = doc.spareValue[p];
        preset["channels"] = Json::array();
        for (int c = 0; c < kChannelCount; ++c) {
            const ChannelSettings cs = doc.GetChannelSettings(p, c);
            Json ch;
            ch["flags"] = cs.flags;
            ch["gain"] = cs.gain;
            ch["delay"] = cs.delay;
            ch["highPassFreq"] = cs.highPassFreq;
            ch["lowPassFreq"] = cs.lowPassFreq;
            ch["highPassType"] = cs.highPassType;
            ch["lowPassType"] = cs.lowPassType;
            ch["peq"] = Json::array();
            for (const PeqBand& b : cs.peq)
                ch["peq"].push_back(Json{
                    {"freq", b.freq}, {"gain", b.gain}, {"width", b.width}, {"bypass", b.bypass}, {"type", b.type}});
            ch["spareA"] = cs.spareA;
            ch["spareB"] = cs.spareB;
            ch["limiterLevel"] = cs.limiterLevel;
            preset["channels"].push_back(ch);
        }
        j["presets"].push_back(preset);
    }
    // Texts are valid UTF-8 already (lone surrogates became U+FFFD); replace
    // anyway rather than throw on output.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Four fixed decimals, so -3.14159 gives "-3.1416". Infinities and NaN get fixed spellings rather
// than whatever the C library's printf writes for them.
std::string FormatDb(float db)
{
    if (std::isinf(db))
        return db < 0 ? "-inf" : "inf";
    if (std::isnan(db))
        return "nan";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", double(db));
    return buf;
}

// A phase in degrees with the four decimals of db. The engine's (-180, 180]
// holds after rounding too (never "-180.0000"), and a response of exactly 0
// has no phase: "nan".
std::string FormatPhase(float degrees, const std::complex<double>& h)
{
    // A zero response has no defined angle, and a non-finite angle has nothing to print.
    if (std::norm(h) == 0.0 || !std::isfinite(degrees))
        return "nan";
    // Rounding comes before the wrap: -179.99996 rounds to -180.0, which then becomes 180.0, so
    // the printed value stays in (-180, 180].
    double rounded = std::nearbyint(double(degrees) * 1e4) / 1e4;
    if (rounded <= -180.0)
        rounded += 360.0;
    // A value such as -0.00001 rounds to -0.0, which compares equal to 0.0; assigning 0.0 stores
    // positive zero.
    if (rounded == 0.0)
        rounded = 0.0; // no "-0.0000"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", rounded);
    return buf;
}

// The response command line: each option is a member here and one line in
// AddResponse.
struct ResponseLine {
    std::string path;
    // Checked at parse as 0 to kPresetCount - 1.
    int slot = 0;
    // 1 or 2, checked at parse. It stays 0 when --sum is given, because --sum excludes --output.
    int output = 0;
    // realised adds realised_db, and phase adds phase_deg and group_delay_ms; sum replaces the
    // whole table.
    bool realised = false;
    bool phase = false;
    bool sum = false;
};

// Starts a row with the point index and its grid frequency to nine significant digits. Each is
// followed by a comma, ready for the value the caller appends.
void AppendPoint(std::string& out, int i)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%.9g,", i, ResponseTable::PointFrequency(i));
    out += buf;
}

// One output: the analog model's magnitude, then what the options add of
// the response its words realise.
std::string ResponseCsv(const CKorvelerDoc& doc, const ResponseLine& line)
{
    // Outputs are numbered from 1 and channels from 0: output 2 is channel 1.
    const int channel = line.output - 1;
    const auto total = OutputTotalDb(doc, channel);
    OutputResponse realised;
    // The realised response is computed only when one of its columns is asked for.
    if (line.realised || line.phase)
        ComputeOutputResponse(OutputPathOf(doc, channel), realised);
    // The header grows under the same conditions as the rows. With both flags it is
    // "point,hz,db,realised_db,phase_deg,group_delay_ms".
    std::string out = "point,hz,db";
    if (line.realised)
        out += ",realised_db";
    if (line.phase)
        out += ",phase_deg,group_delay_ms";
    out += '\n';
    // One row per grid point, i from 0 to kPoints - 1.
    for (int i = 0; i < ResponseTable::kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        AppendPoint(out, i);
        out += FormatDb(total[k]);
        if (line.realised)
            out += ',' + FormatDb(realised.realisedDb[k]);
        if (line.phase)
            // The group delay in ms with the decimals of db ("inf" or "nan"
            // where a zero lies on the unit circle).
            out += ',' + FormatPhase(realised.phaseDeg[k], realised.response[k]) + ',' +
                   FormatDb(realised.groupDelayMs[k]);
        out += '\n';
    }
    return out;
}

// Both outputs as one pair of coincident drivers hears them.
std::string SumCsv(const CKorvelerDoc& doc)
{
    // The two outputs' complex responses are added point by point, so their relative phase shows
    // in the sum. Magnitude in dB and phase in degrees are then taken from that sum.
    GridComplex sum;
    SumOfOutputs(OutputPathOf(doc, 0), OutputPathOf(doc, 1), sum);
    GridDb db;
    GridDb degrees;
    MagnitudeDb(sum, db);
    PhaseDegrees(sum, degrees);
    std::string out = "point,hz,db,phase_deg\n";
    for (int i = 0; i < ResponseTable::kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        AppendPoint(out, i);
        // The phase reads "nan" where the sum is exactly 0.
        out += FormatDb(db[k]) + ',' + FormatPhase(degrees[k], sum[k]) + '\n';
    }
    return out;
}

// Writes the bytes as they are, with no format string, so a '%' in a text is printed unchanged.
void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int CmdNew(const std::string& path, bool force)
{
    // A tuned document is worth more than a new one: replacing it takes
    // --force. Anything but a file (a folder, a device) the save refuses anyway.
    std::error_code ec;
    // The error_code overload does not throw. When the path's status cannot be read it returns
    // false, and the save below decides.
    if (!force && std::filesystem::is_regular_file(path, ec)) {
        CliError(path + ": the file exists (--force replaces it)");
        return kExitFileError;
    }
    CKorvelerDoc doc;
    doc.OnNewDocument();
    // The whole file is handed to the save at once; on failure, the save's reason is appended to
    // the message.
    if (const SaveResult saved = SaveFileAtomically(path, doc.SaveToBytes()); !saved.Ok()) {
        CliError(path + ": Failed to save document. " + SaveFailureText(saved) + ".");
        return kExitFileError;
    }
    return 0;
}

int CmdShow(const std::string& path, bool json)
{
    CKorvelerDoc doc;
    int version = 0;
    // The version is used only by --json, but it is filled in on every load.
    if (!LoadDocument(doc, path, &version))
        return kExitFileError;
    WriteOut(json ? ShowJson(doc, version) : ShowText(doc));
    return 0;
}

int CmdResponse(const ResponseLine& line)
{
    CKorvelerDoc doc;
    // No version pointer is passed, and LoadDocument skips the version when the pointer is null.
    if (!LoadDocument(doc, line.path))
        return kExitFileError;
    // The slot range was checked at parse, but the slot's entry may still name no record.
    const int record = doc.RecordOfSlot(line.slot);
    if (record < 0) {
        CliError(line.path + ": slot " + std::to_string(line.slot) + " names no preset record");
        return kExitFileError;
    }
    // The response functions take only the document and an output, so the record is made current
    // first.
    doc.SetCurrentPreset(record);
    WriteOut(line.sum ? SumCsv(doc) : ResponseCsv(doc, line));
    return 0;
}

// A refused word of a command that takes one file: an unknown option is named,
// anything else is one file too many.
void AddNew(CLI::App& app, std::vector<CliCommand>& commands)
{
    struct NewLine {
        std::string path;
        bool force = false;
    };
    // CLI11 writes into line->path and line->force through references. The run lambda captures the
    // shared_ptr, so that storage outlives this function.
    auto line = std::make_shared<NewLine>();
    CliCommand c;
    c.parser = app.add_subcommand("new", "Write a new document with the default presets.");
    c.parser->add_option("OUT.kvx", line->path, "The document to write.")->required()->type_name("");
    c.parser->add_flag("--force", line->force, "Replace the file if it exists.");
    c.run = [line] { return CmdNew(line->path, line->force); };
    // A missing file name and an extra one get the same message.
    c.refuseMissing = c.refuseExtra = Always(Refused("new takes one file name"));
    commands.push_back(c);
}

void AddShow(CLI::App& app, std::vector<CliCommand>& commands)
{
    struct ShowLine {
        std::string path;
        bool json = false;
    };
    auto line = std::make_shared<ShowLine>();
    CliCommand c;
    c.parser = app.add_subcommand("show", "Every slot's preset as the settings report shows it, control characters "
                                          "in texts escaped (\\n, \\x1B, \\\\).");
    c.parser->add_option("FILE.kvx", line->path, "The document to read.")->required()->type_name("");
    c.parser->add_flag("--json", line->json, "Every stored value instead, by record, as one JSON object.");
    c.run = [line] { return CmdShow(line->path, line->json); };
    c.refuseMissing = Always(Refused("show needs a file name"));
    c.refuseExtra = ExtraWordRefusal("show", "one file name");
    commands.push_back(c);
}

void AddResponse(CLI::App& app, std::vector<CliCommand>& commands)
{
    // Shared for the same reason as in AddNew: the parser writes into it, and c.run reads it
    // later.
    auto line = std::make_shared<ResponseLine>();
    CliCommand c;
    c.parser = app.add_subcommand("response", "The magnitude response (CSV point,hz,db) of output O of the preset "
                                              "in slot S, or with --sum that of both outputs summed.");
    CLI::App& sub = *c.parser;
    sub.add_option("FILE.kvx", line->path, "The document to read.")->required()->type_name("");
    AddWholeNumber(sub.add_option("--slot", line->slot, "The slot of the preset.")->required()->type_name("S"), 0,
                   kPresetCount - 1, NotANumberRefusal("--slot"), Always(Refused("--slot must be 0 to 9")));
    // Required unless --sum is given: checked once the line is read.
    CLI::Option* output = AddWholeNumber(
        sub.add_option("--output", line->output, "The output whose response is written.")->type_name("O"), 1, 2,
        NotANumberRefusal("--output"), Always(Refused("--output must be 1 or 2")));
    CLI::Option* realised = sub.add_flag("--realised", line->realised,
                                         "Add realised_db: the magnitude of the output's filters as the unit's "
                                         "96 kHz coefficient words realise them.");
    CLI::Option* phase = sub.add_flag("--phase", line->phase,
                                      "Add phase_deg and group_delay_ms of those filters with the output's "
                                      "polarity and delay.");
    // --sum excludes the three per-output options. A line that gives both ends with
    // refuseExcluded's message.
    CLI::Option* sum =
        sub.add_flag("--sum", line->sum,
                     "Instead: point,hz,db,phase_deg of both outputs summed as the unit runs them (gain, polarity, "
                     "delay and mute of each).")
            ->excludes(output)
            ->excludes(realised)
            ->excludes(phase);
    const UsageError missing = Refused("response needs FILE.kvx --slot S --output O");
    // A line with neither --sum nor --output passes the parser and is refused here, before any
    // file is read.
    c.run = [line, output, missing] {
        if (!line->sum && output->count() == 0)
            throw missing;
        return CmdResponse(*line);
    };
    // The message depends on whether --sum was seen, so "response --sum" without a slot asks only
    // for FILE.kvx --slot S.
    c.refuseMissing = [sum, missing](const std::string&) {
        return sum->count() ? Refused("response --sum needs FILE.kvx --slot S") : missing;
    };
    c.refuseExtra = ExtraWordRefusal("response", "one file name");
    c.refuseExcluded = Always(Refused("--sum takes no --output, --realised or --phase"));
    c.valueWord = "a number";
    commands.push_back(c);
}

} // namespace

// Registers the commands in the order new, show, response.
void AddDocumentCommands(CLI::App& app, std::vector<CliCommand>& commands)
{
    AddNew(app, commands);
    AddShow(app, commands);
    AddResponse(app, commands);
}

// The tool's whole usage text, including the fit, unit and serial port commands, written to the
// given stream in one fputs.
void PrintUsage(std::FILE* to)
{
    std::fputs("usage: korvel-cli COMMAND ...\n"
               "Documents (.kvx):\n"
               "  new [--force] OUT.kvx                    write a new document; --force replaces an\n"
               "                                           existing file\n"
               "  show [--json] FILE.kvx                   every slot's preset as the settings report shows it,\n"
               "                                           control characters in texts escaped (\\n, \\x1B, \\\\);\n"
               "                                           --json: every stored value, by record\n"
               "  response FILE.kvx --slot S --output O [--realised] [--phase]\n"
               "                                           magnitude response (CSV point,hz,db) of output O (1-2)\n"
               "                                           of the preset in slot S (0-9); --realised adds\n"
               "                                           realised_db, --phase adds phase_deg and group_delay_ms\n"
               "                                           of the output as the unit realises it\n"
               "  response FILE.kvx --slot S --sum         both outputs summed as the unit runs them\n"
               "                                           (CSV point,hz,db,phase_deg)\n"
               "Measurements and filter texts (FILE: text of Hz and dB, as measurement programs export it):\n"
               "  fit IN.kvx --slot S --output O --measured FILE [--target FILE | --tilt DB]\n"
               "      [--from HZ] [--to HZ] [--bands 1-8] [--max-boost DB] --out OUT.kvx\n"
               "                                           fit output O's PEQ bands so that the measurement\n"
               "                                           through the output follows the target; prints the\n"
               "                                           bands and the RMS error before and after\n"
               "  peq-export FILE.kvx --slot S --output O  the output's bands as filter text\n"
               "  peq-import FILE.kvx FILTERS.txt --slot S --output O [--fit] --out OUT.kvx\n"
               "                                           set the bands from filter text (--fit: fit its curve)\n"
               "Unit messages:\n"
               "  frames FILE.kvx --slot S                 the frames that send slot S's preset, in hex\n"
               "  build FILE.kvx --slots 0,2 --out OUT.bin write a preset build file\n"
               "A unit on a serial port (DEV is the device path; N the starting line speed, default 115200):\n"
               "  --port DEV [--baud N] identify\n"
               "  --port DEV [--baud N] send FILE.kvx --slot S\n"
               "  --port DEV [--baud N] store FILE.kvx --slots 2,5\n"
               "  --port DEV [--baud N] recall N           N = unit preset 1-10\n"
               "  DEV may also be COM n, rfc2217://HOST:PORT or socket://HOST:PORT (a network serial server)\n"
               "  --rack FILE [--units NAME,...] [--json] identify | send | store | recall ...\n"
               "                                           the same on every unit of a rack file at once\n"
               "  --reply-margin MS                        with --port or --rack: MS (0 to 2000) added to every\n"
               "                                           reply time-out, for slow adapters and far servers\n"
               "  --version                                the program's version\n"
               "  COMMAND --help                           the command's operands and options\n"
               "Exit status: 0 done, 1 file or unit failure, 2 bad arguments.\n",
               to);
}
