/*
 * Judges a preset record against what a unit may be sent, and builds the nearest record that holds
 * only legal values. FindOutOfRange walks the first two outputs. For each it checks the output's
 * own fields through FindInOutput, then the delay pair, then each unit band through FindInBand.
 * NearestLegalRecord repairs the same fields with the same helpers and bounds. OutOfRangeReport
 * turns each slot's findings into a text line through FieldText and checks the slot table last.
 * The name helpers decide what a unit's memory keeps of a preset name.
 */
#include "document/preset_ranges.h"

#include "base/utf16_text.h"
#include "document/korveler_doc.h"
#include "dsp/scales.h"

namespace {

// The outputs a unit has; channels 2 and 3 of a record are never sent.
constexpr int kUnitOutputs = 2;
constexpr int kFlagBits = 0x03; // bit 0 mute, bit 1 polarity

// Only these three types are checked and clamped for gain; for every other type the stored gain is
// neither flagged nor changed.
bool HasGain(int type) { return type == FilterPeq || type == FilterLowShelf || type == FilterHighShelf; }

// An unknown type, such as -1 or kFilterTypeCount itself, is judged and repaired as a PEQ, so its
// frequency and width are held to the PEQ ranges.
int LegalType(int type) { return type >= 0 && type < kFilterTypeCount ? type : FilterPeq; }

void Add(std::vector<OutOfRangeField>& out, int output, int band, PresetField field)
{
    out.push_back(OutOfRangeField{output, band, field});
}

// Appends in a fixed order: type, frequency, gain, width, bypass. The ranges come from the legal
// type, so a band with an unknown type can be reported both for its type and for fields outside
// the PEQ ranges.
void FindInBand(const PeqBand& b, int output, int band, std::vector<OutOfRangeField>& out)
{
    if (LegalType(b.type) != b.type)
        Add(out, output, band, PresetField::BandType);
    const int type = LegalType(b.type);
    if (!GetParameterRange(ParamFrequency, type).Contains(b.freq))
        Add(out, output, band, PresetField::BandFreq);
    if (HasGain(type) && !GetParameterRange(ParamPeqGain, type).Contains(b.gain))
        Add(out, output, band, PresetField::BandGain);
    if (!GetParameterRange(ParamWidth, type).Contains(b.width))
        Add(out, output, band, PresetField::BandWidth);
    // NearestLegalBand takes any nonzero bypass as bypassed, so only values above 1 are flagged.
    if (b.bypass > 1)
        Add(out, output, band, PresetField::BandBypass);
}

// Band -1 marks these as the output's own fields. Each check compares the stored value with what
// NearestLegalRecord would store, using the same helpers or bounds.
void FindInOutput(const ChannelSettings& c, int output, std::vector<OutOfRangeField>& out)
{
    // Flags of 0x05 have bit 2 set and are flagged; NearestLegalRecord keeps 0x01.
    if (c.flags & ~kFlagBits)
        Add(out, output, -1, PresetField::Flags);
    if (c.gain < kOutputGainMin || c.gain > kOutputGainMax)
        Add(out, output, -1, PresetField::Gain);
    if (NearestLegalCrossoverFreq(c.highPassFreq, true) != c.highPassFreq)
        Add(out, output, -1, PresetField::HighPassFreq);
    if (NearestLegalSlope(c.highPassType) != c.highPassType)
        Add(out, output, -1, PresetField::HighPassSlope);
    if (NearestLegalCrossoverFreq(c.lowPassFreq, false) != c.lowPassFreq)
        Add(out, output, -1, PresetField::LowPassFreq);
    if (NearestLegalSlope(c.lowPassType) != c.lowPassType)
        Add(out, output, -1, PresetField::LowPassSlope);
}

} // namespace

PeqBand NearestLegalBand(const PeqBand& band)
{
    PeqBand legal = band;
    // The type is settled first because every range below is looked up for it.
    const int type = LegalType(band.type);
    legal.type = static_cast<std::uint8_t>(type);
    legal.freq = static_cast<std::uint16_t>(GetParameterRange(ParamFrequency, type).Clamp(band.freq));
    legal.width = static_cast<std::uint8_t>(GetParameterRange(ParamWidth, type).Clamp(band.width));
    // A type without a gain keeps the stored one for a later change back;
    // its coefficients never use it.
    if (HasGain(type))
        legal.gain = static_cast<std::int16_t>(GetParameterRange(ParamPeqGain, type).Clamp(band.gain));
    legal.bypass = band.bypass != 0 ? 1 : 0;
    return legal;
}

int NearestLegalCrossoverFreq(int freq, bool highPass)
{
    // The crossover stages take their frequency range from FilterHighPass or FilterLowPass, not
    // from any band's type.
    return GetParameterRange(ParamFrequency, highPass ? FilterHighPass : FilterLowPass).Clamp(freq);
}

// An out-of-range slope goes to the nearer end: -2 gives 0, and kSlopeTypeCount + 3 gives
// kSlopeTypeCount - 1.
int NearestLegalSlope(int slope) { return slope < 0 ? 0 : (slope >= kSlopeTypeCount ? kSlopeTypeCount - 1 : slope); }

// The first delay is clamped before the second because the second's limit is what the first
// leaves. Were MaxDelaySum 100, delays 70 and 50 give 70 and 30, and 120 and 10 give 100 and 0.
void NearestLegalDelays(int& delay1, int& delay2)
{
    const int sum = MaxDelaySum;
    delay1 = delay1 < 0 ? 0 : (delay1 > sum ? sum : delay1);
    const int left = sum - delay1;
    delay2 = delay2 < 0 ? 0 : (delay2 > left ? left : delay2);
}

std::vector<OutOfRangeField> FindOutOfRange(const PresetRecord& record)
{
    std::vector<OutOfRangeField> out;
    // The pair is clamped before the loop because whether output 1's delay is legal depends on
    // output 0's. When the first delay alone exceeds the sum, both outputs can be flagged: the
    // first for its excess, the second for any nonzero value.
    int delay1 = record.channel[0].delay;
    int delay2 = record.channel[1].delay;
    NearestLegalDelays(delay1, delay2);
    // Per output, the output's own fields come first, then the delay, then each band in index
    // order. The result is therefore sorted by output, then by band, with -1 first.
    for (int o = 0; o < kUnitOutputs; ++o) {
        const ChannelSettings& c = record.channel[o];
        FindInOutput(c, o, out);
        if ((o == 0 ? delay1 : delay2) != c.delay)
            Add(out, o, -1, PresetField::Delay);
        for (int b = 0; b < kUnitBands; ++b)
            FindInBand(c.peq[b], o, b, out);
    }
    return out;
}

PresetRecord NearestLegalRecord(const PresetRecord& record)
{
    // Starting from a copy lets the texts, slot entry, spare fields, limiter levels and channels 2
    // and 3 pass through unchanged.
    PresetRecord legal = record;
    for (int o = 0; o < kUnitOutputs; ++o) {
        ChannelSettings& c = legal.channel[o];
        c.flags = static_cast<std::uint8_t>(c.flags & kFlagBits);
        c.gain = static_cast<std::uint16_t>(c.gain < kOutputGainMin   ? kOutputGainMin
                                            : c.gain > kOutputGainMax ? kOutputGainMax
                                                                      : c.gain);
        c.highPassFreq = static_cast<std::uint16_t>(NearestLegalCrossoverFreq(c.highPassFreq, true));
        c.lowPassFreq = static_cast<std::uint16_t>(NearestLegalCrossoverFreq(c.lowPassFreq, false));
        c.highPassType = static_cast<std::uint8_t>(NearestLegalSlope(c.highPassType));
        c.lowPassType = static_cast<std::uint8_t>(NearestLegalSlope(c.lowPassType));
        for (int b = 0; b < kUnitBands; ++b)
            c.peq[b] = NearestLegalBand(c.peq[b]);
    }
    // The delays are repaired after the loop as a pair, by the same rule FindOutOfRange judges
    // them with.
    int delay1 = legal.channel[0].delay;
    int delay2 = legal.channel[1].delay;
    NearestLegalDelays(delay1, delay2);
    legal.channel[0].delay = static_cast<std::uint16_t>(delay1);
    legal.channel[1].delay = static_cast<std::uint16_t>(delay2);
    return legal;
}

bool IsLegalPresetOrder(const std::int16_t (&order)[kPresetCount])
{
    // A negative entry, one past the end or a repeat returns false before seen is indexed with it.
    // There are as many entries as indexes, so a table that passes every check names each record
    // exactly once.
    bool seen[kPresetCount] = {};
    for (const std::int16_t record : order) {
        if (record < 0 || record >= kPresetCount || seen[record])
            return false;
        seen[record] = true;
    }
    return true;
}

std::string FieldText(const OutOfRangeField& f)
{
    // Output and band are shown 1-based, so output 0, band 2 reads "Output 1 PEQ 3".
    std::string text = "Output " + std::to_string(f.output + 1) + " ";
    if (f.band >= 0)
        text += "PEQ " + std::to_string(f.band + 1) + " ";
    switch (f.field) {
    case PresetField::Flags: return text + "flags";
    case PresetField::Gain: return text + "gain";
    case PresetField::Delay: return text + "delay";
    case PresetField::HighPassFreq: return text + "high-pass frequency";
    case PresetField::HighPassSlope: return text + "high-pass slope";
    case PresetField::LowPassFreq: return text + "low-pass frequency";
    case PresetField::LowPassSlope: return text + "low-pass slope";
    case PresetField::BandType: return text + "type";
    case PresetField::BandFreq: return text + "frequency";
    case PresetField::BandGain: return text + "gain";
    case PresetField::BandWidth: return text + "width";
    case PresetField::BandBypass: return text + "bypass";
    }
    // Reached only for a value outside the enumerators, which yields just the prefix.
    return text;
}

std::vector<std::string> OutOfRangeReport(const CKorvelerDoc& doc)
{
    std::vector<std::string> lines;
    // Walks slots, not records, so lines come in slot order, numbered after "P" with the 0-based
    // slot index. A negative record index skips the slot.
    for (int slot = 0; slot < kPresetCount; ++slot) {
        const int record = doc.RecordOfSlot(slot);
        if (record < 0)
            continue;
        const std::vector<OutOfRangeField> found = FindOutOfRange(doc.GetPresetRecord(record));
        if (found.empty())
            continue;
        std::string line = "P" + std::to_string(slot) + " " + Utf16ToUtf8(doc.GetNamePtr(record), kNameUnits) + ":";
        // The first field follows the colon after a space; the rest are separated by commas.
        for (std::size_t i = 0; i < found.size(); ++i)
            line += (i == 0 ? " " : ", ") + FieldText(found[i]);
        lines.push_back(line);
    }
    // Checked apart from the presets, so this line always comes after every preset line.
    if (!IsLegalPresetOrder(doc.presetOrder))
        lines.emplace_back("the slot table does not name each preset once");
    return lines;
}

// Anything outside printable ASCII maps to '?', including every code above 0x7E.
char UnitNameChar(char16_t c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?'; }

bool NameFitsUnit(const char16_t* name)
{
    // At most kNameUnits - 1 characters are checked, stopping early at a terminator. A real '?'
    // shows as itself, so only a character that UnitNameChar turns into '?' fails the name, such
    // as 'ü'.
    for (int i = 0; i < kNameUnits - 1 && name[i] != 0; ++i)
        if (UnitNameChar(name[i]) == '?' && name[i] != u'?')
            return false;
    return true;
}
