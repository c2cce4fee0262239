// Measurement and filter-text commands of korvel-cli: fit, peq-export,
// peq-import. Each reads everything it needs and checks it before it writes
// anything, so a bad file ends with its reason and no output file.
#include "tools/cli/cli_commands.h"

#include "base/safe_save.h"
#include "document/korveler_doc.h"
#include "document/output_fit.h"
#include "base/unit_type.h"
#include "dsp/filter_text.h"
#include "dsp/measurement_file.h"
#include "dsp/peq_fit.h"
#include "dsp/scales.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

// Every refusal in these commands is a usage error that asks for the full usage text.
UsageError Refused(const std::string& text) { return UsageError(text, UsageText::Full); }

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A fixed number of decimals: Fixed(20.0, 1) gives "20.0". Used for Hz, dB and RMS values in
// messages and results.
std::string Fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The output of a slot, read from the document as a value.
struct OutputOfSlot {
    // Stays -1 until FindOutput finds the slot's record.
    int record = -1;
    int channel = 0;
    // A copy of the channel's stored settings, plus the output path derived from them using the
    // document's bands in use.
    ChannelSettings settings;
    OutputPathParams path;
};

// Fails with a message naming the slot when the slot's entry names no record. Otherwise the
// channel is output - 1, so output 1 is channel 0.
bool FindOutput(const CKorvelerDoc& doc, const std::string& docPath, int slot, int output, OutputOfSlot& out)
{
    out.record = doc.RecordOfSlot(slot);
    if (out.record < 0) {
        CliError(docPath + ": slot " + std::to_string(slot) + " names no preset record");
        return false;
    }
    out.channel = output - 1;
    out.settings = doc.GetChannelSettings(out.record, out.channel);
    out.path = OutputPathOfSettings(out.settings, doc.PeqBandsInUse());
    return true;
}

bool ReadCurve(const std::string& path, double fromHz, double toHz, GridCurve& curve)
{
    const MeasurementRead r = ReadMeasurementFile(path);
    if (!r.Ok()) {
        CliError(path + ": " + MeasurementErrorText(r.status, r.line));
        return false;
    }
    // The file must span the whole fit range before it is put on the grid. The message shows both
    // spans, such as "(20.0 Hz to 20000.0 Hz; the file holds 30.0 Hz to 18000.0 Hz)".
    if (!CoversRange(r.curve, fromHz, toHz)) {
        CliError(path + ": " + MeasurementErrorText(MeasurementStatus::RangeNotCovered) + " (" + Fixed(fromHz, 1) +
                 " Hz to " + Fixed(toHz, 1) + " Hz; the file holds " + Fixed(r.curve.LowestHz(), 1) + " Hz to " +
                 Fixed(r.curve.HighestHz(), 1) + " Hz)");
        return false;
    }
    curve = CurveOnGrid(r.curve);
    return true;
}

// One printed line per band, numbered from 1, with Q in width mode 1 as show uses.
std::string BandLine(int b, const PeqBandParams& band)
{
    return "Band " + std::to_string(b + 1) + ": " + FormatFilterType(band.type, false) + " " +
           FormatFrequency(band.freq) + " Gain " + FormatPeqGain(band.gain, band.type) + " Q " +
           FormatWidth(band.width, band.type, 1) + (band.bypass ? " (bypassed)" : "") + "\n";
}

// Writes doc with the channel's new bands, by the safe save: the old OUT
// stays whole when the save fails.
bool SaveWithBands(CKorvelerDoc& doc, const OutputOfSlot& o, const std::array<PeqBandParams, kUnitBands>& bands,
                   const std::string& outPath)
{
    // Only the unit bands of a copy of the stored settings change; crossover, gain, delay and the
    // rest are kept. The document in memory holds the new bands even when the save fails.
    ChannelSettings cs = o.settings;
    SetUnitBands(cs, bands);
    doc.SetChannelSettings(o.record, o.channel, cs);
    if (const SaveResult saved = SaveFileAtomically(outPath, doc.SaveToBytes()); !saved.Ok()) {
        CliError(outPath + ": Failed to save document. " + SaveFailureText(saved) + ".");
        return false;
    }
    return true;
}

// "1-8", "2,5,7", "1-3,6": the bands allowed to change.
std::optional<std::array<bool, kUnitBands>> ParseBands(const std::string& text)
{
    std::array<bool, kUnitBands> bands{};
    std::size_t pos = 0;
    // The condition pos <= size also sends an empty text through once. So "" or "1," ends with an
    // empty item, which sscanf refuses.
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(pos, end - pos);
        const std::size_t dash = item.find('-');
        int lo = 0, hi = 0;
        char extra = 0;
        // The trailing %c catches any text after the numbers. "3x" makes two conversions instead
        // of one and is refused, and so is "1 - 3", whose space does not match the '-'.
        if (dash == std::string::npos ? std::sscanf(item.c_str(), "%d%c", &lo, &extra) != 1
                                      : std::sscanf(item.c_str(), "%d-%d%c", &lo, &hi, &extra) != 2)
            return std::nullopt;
        if (dash == std::string::npos)
            hi = lo;
        // Bands run from 1 to kUnitBands, and a range must not run backwards: "5-2" is refused.
        if (lo < 1 || hi > kUnitBands || lo > hi)
            return std::nullopt;
        // Overlapping items just set the same bands again: "1-3,2" marks bands 1 to 3, which are
        // indexes 0 to 2.
        for (int b = lo; b <= hi; ++b)
            bands[static_cast<std::size_t>(b - 1)] = true;
        pos = end + 1;
    }
    return bands;
}

struct FitLine {
    // The words as given on the line; bands is parsed only when --bands was seen.
    std::string path, measured, target, out, bands;
    int slot = 0, output = 1;
    double tilt = 0.0, maxBoost = 6.0, from = 0.0, to = 0.0;
    // Kept so a given --from, --to or --bands can be told from an absent one, since the defaults
    // are worked out later from the document.
    CLI::Option* fromOption = nullptr;
    CLI::Option* toOption = nullptr;
    CLI::Option* bandsOption = nullptr;
};

int CmdFit(const FitLine& line)
{
    CKorvelerDoc doc;
    OutputOfSlot o;
    // The document and slot come first, so a bad file or slot ends here before any measurement is
    // read.
    if (!LoadDocument(doc, line.path) || !FindOutput(doc, line.path, line.slot, line.output, o))
        return kExitFileError;
    PeqFitOptions options;
    // The range's defaults come from the output's crossover; --from and --to each override one
    // end.
    DefaultFitRange(o.path.filters.crossover, options.fromHz, options.toHz);
    if (line.fromOption->count())
        options.fromHz = line.from;
    if (line.toOption->count())
        options.toHz = line.to;
    // Checked after the defaults are merged, so --to alone, below the default start, is refused
    // too. This is a usage error, not a file error.
    if (!(options.fromHz > 0.0 && options.toHz > options.fromHz))
        throw Refused("fit: --from must be below --to, both above 0 Hz");
    options.maxBoostDb = line.maxBoost;
    // The default bands come from the output's filters; --bands replaces that set completely.
    options.mayChange = DefaultBandsToChange(o.path.filters);
    if (line.bandsOption->count()) {
        const auto bands = ParseBands(line.bands);
        if (!bands)
            throw Refused("--bands takes band numbers 1 to 8, such as 1-8 or 1,3,5");
        options.mayChange = *bands;
    }
    // The target starts as the tilt, 0 dB per octave unless --tilt is given, and a --target file
    // replaces it. The parser keeps the two options apart.
    GridCurve measured, target = TiltTarget(line.tilt);
    // The measurement and the target must both cover the final range.
    if (!ReadCurve(line.measured, options.fromHz, options.toHz, measured))
        return kExitFileError;
    if (!line.target.empty() && !ReadCurve(line.target, options.fromHz, options.toHz, target))
        return kExitFileError;
    const PeqFitResult r = FitPeq(o.path, measured, target, options);
    if (r.status == PeqFitStatus::NothingToChange) {
        CliError("fit: no band may change (all bypassed or not in use); name them with --bands");
        return kExitFileError;
    }
    if (r.status != PeqFitStatus::Ok) {
        CliError("fit: the range " + Fixed(options.fromHz, 1) + " Hz to " + Fixed(options.toHz, 1) +
                 " Hz holds no point of the response grid");
        return kExitFileError;
    }
    // The file is saved before anything is printed, so every band printed was written.
    if (!SaveWithBands(doc, o, r.bands, line.out))
        return kExitFileError;
    std::string text;
    // Only the bands allowed to change are listed.
    for (int b = 0; b < kUnitBands; ++b)
        if (options.mayChange[static_cast<std::size_t>(b)])
            text += BandLine(b, r.bands[static_cast<std::size_t>(b)]);
    text += "RMS error " + Fixed(options.fromHz, 1) + " Hz to " + Fixed(options.toHz, 1) + " Hz: before " +
            Fixed(r.rmsBeforeDb, 3) + " dB, after " + Fixed(r.rmsAfterDb, 3) + " dB\n";
    WriteOut(text);
    return 0;
}

struct PeqLine {
    std::string path, filters, out;
    int slot = 0, output = 1;
    bool fit = false;
};

int CmdPeqExport(const PeqLine& line)
{
    CKorvelerDoc doc;
    OutputOfSlot o;
    if (!LoadDocument(doc, line.path) || !FindOutput(doc, line.path, line.slot, line.output, o))
        return kExitFileError;
    // Nothing is written to a file; the filter text goes to standard output.
    WriteOut(WriteFilterText(o.path));
    return 0;
}

int CmdPeqImport(const PeqLine& line)
{
    CKorvelerDoc doc;
    OutputOfSlot o;
    if (!LoadDocument(doc, line.path) || !FindOutput(doc, line.path, line.slot, line.output, o))
        return kExitFileError;
    std::ifstream in(line.filters, std::ios::binary);
    if (!in) {
        CliError(line.filters + ": cannot read the file");
        return kExitFileError;
    }
    // Filter texts are a few lines; a larger file is not one.
    std::string text(kMeasurementMaxBytes + 1, '\0');
    // One byte more than the limit is asked for, so a larger file is noticed without being read
    // whole. gcount then gives the bytes actually read.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMeasurementMaxBytes) {
        CliError(line.filters + ": the file is larger than 16 MiB: it is not a filter text");
        return kExitFileError;
    }
    FilterTextRead read = ReadFilterText(text);
    // With --fit the text's whole curve is fitted; without it, each filter is imported on its own.
    const FilterImport im = line.fit ? FitFilterText(read) : ImportFilterText(read);
    if (im.status != FilterTextStatus::Ok) {
        // The import's status is put into the read result so FilterTextErrorText words the import
        // failure. Two of the statuses also point at peq-import --fit.
        read.status = im.status;
        std::string why = FilterTextErrorText(read);
        if (im.status == FilterTextStatus::TooManyFilters || im.status == FilterTextStatus::KindNotOnUnit)
            why += " (peq-import --fit)";
        CliError(line.filters + ": " + why);
        return kExitFileError;
    }
    // Saved before the result is printed, as in fit.
    if (!SaveWithBands(doc, o, im.bands, line.out))
        return kExitFileError;
    std::string out;
    for (int b = 0; b < kUnitBands; ++b)
        out += BandLine(b, im.bands[static_cast<std::size_t>(b)]);
    out += "Largest difference from the text's curve, 20 Hz to 20 kHz: " + Fixed(im.largestDifferenceDb, 3) + " dB" +
           (line.fit ? " (level offset removed)" : "") + "\n";
    // A preamp in the text is only reported; the output gain is left as it is.
    if (read.preampDb)
        out += "Preamp " + Fixed(*read.preampDb, 1) + " dB not applied: the output gain stays " +
               FormatOutputGain(o.path.gain) + "\n";
    WriteOut(out);
    return 0;
}

// The --slot and --output options shared by fit, peq-export and peq-import. Both are required and
// both are range-checked at parse.
void AddSlotOutput(CLI::App& sub, int& slot, int& output)
{
    AddWholeNumber(sub.add_option("--slot", slot, "The slot of the preset.")->required()->type_name("S"), 0,
                   kPresetCount - 1, NotANumberRefusal("--slot"), Always(Refused("--slot must be 0 to 9")));
    AddWholeNumber(sub.add_option("--output", output, "The output (1 or 2).")->required()->type_name("O"), 1, 2,
                   NotANumberRefusal("--output"), Always(Refused("--output must be 1 or 2")));
}

void AddFit(CLI::App& app, std::vector<CliCommand>& commands)
{
    // CLI11 writes into the shared FitLine, and c.run reads it after this function has returned.
    auto line = std::make_shared<FitLine>();
    CliCommand c;
    c.parser = app.add_subcommand("fit", "Fit the PEQ bands of output O of slot S so that a measurement through the "
                                         "output follows a target; writes OUT with only those bands changed.");
    CLI::App& sub = *c.parser;
    sub.add_option("IN.kvx", line->path, "The document to read.")->required()->type_name("");
    AddSlotOutput(sub, line->slot, line->output);
    sub.add_option("--measured", line->measured, "The measurement (Hz, dB text).")->required()->type_name("FILE");
    CLI::Option* target =
        sub.add_option("--target", line->target, "A target curve (Hz, dB text); default flat.")->type_name("FILE");
    // --tilt and --target exclude each other, and a line with both gets refuseExcluded's message.
    sub.add_option("--tilt", line->tilt, "A target tilt in dB per octave through 1 kHz, instead of a file.")
        ->type_name("DB")
        ->excludes(target);
    // The option pointers are stored in the line so CmdFit can test whether these options were
    // given.
    line->fromOption = sub.add_option("--from", line->from,
                                      "Lowest frequency fitted (default: the pass band "
                                      "inside 20 Hz .. 20 kHz).")
                           ->type_name("HZ");
    line->toOption = sub.add_option("--to", line->to, "Highest frequency fitted.")->type_name("HZ");
    line->bandsOption =
        sub.add_option("--bands", line->bands, "Bands that may change (default: those in use, not bypassed).")
            ->type_name("1-8");
    sub.add_option("--max-boost", line->maxBoost, "Largest boost of a band (default 6).")->type_name("DB");
    sub.add_option("--out", line->out, "The document to write.")->required()->type_name("OUT.kvx");
    c.run = [line] { return CmdFit(*line); };
    c.refuseMissing = Always(Refused("fit needs IN.kvx --slot S --output O --measured FILE --out OUT.kvx"));
    c.refuseExtra = ExtraWordRefusal("fit", "one file name");
    c.refuseExcluded = Always(Refused("fit takes --target or --tilt, not both"));
    commands.push_back(c);
}

void AddPeqExport(CLI::App& app, std::vector<CliCommand>& commands)
{
    auto line = std::make_shared<PeqLine>();
    CliCommand c;
    c.parser = app.add_subcommand("peq-export", "The filter text of output O of slot S on standard output.");
    c.parser->add_option("FILE.kvx", line->path, "The document to read.")->required()->type_name("");
    AddSlotOutput(*c.parser, line->slot, line->output);
    c.run = [line] { return CmdPeqExport(*line); };
    c.refuseMissing = Always(Refused("peq-export needs FILE.kvx --slot S --output O"));
    c.refuseExtra = ExtraWordRefusal("peq-export", "one file name");
    commands.push_back(c);
}

void AddPeqImport(CLI::App& app, std::vector<CliCommand>& commands)
{
    auto line = std::make_shared<PeqLine>();
    CliCommand c;
    c.parser = app.add_subcommand("peq-import", "Set output O of slot S from a filter text, each filter on the "
                                                "nearest unit step; --fit fits the text's whole curve instead.");
    CLI::App& sub = *c.parser;
    sub.add_option("FILE.kvx", line->path, "The document to read.")->required()->type_name("");
    // Positionals are filled in order: the document first, then the filter text.
    sub.add_option("FILTERS.txt", line->filters, "The filter text.")->required()->type_name("");
    AddSlotOutput(sub, line->slot, line->output);
    sub.add_flag("--fit", line->fit, "Fit the text's whole curve into the eight bands.");
    sub.add_option("--out", line->out, "The document to write.")->required()->type_name("OUT.kvx");
    c.run = [line] { return CmdPeqImport(*line); };
    c.refuseMissing = Always(Refused("peq-import needs FILE.kvx FILTERS.txt --slot S --output O --out OUT.kvx"));
    c.refuseExtra = ExtraWordRefusal("peq-import", "two file names");
    commands.push_back(c);
}

} // namespace

// Registers fit, peq-export and peq-import, in that order.
void AddFitCommands(CLI::App& app, std::vector<CliCommand>& commands)
{
    AddFit(app, commands);
    AddPeqExport(app, commands);
    AddPeqImport(app, commands);
}
