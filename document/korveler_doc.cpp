/*
 * Implements the preset document's accessors, text setters, record gathering and copy buffers.
 * Each channel setter goes through EditChannel. It opens an edit scope keyed on the current
 * preset, stores into channel[currentPreset][ch], sends the field's parameter groups through the
 * sink with a 1-based channel and band, and marks the document modified. Text setters and pastes
 * also open a scope and mark the document modified but send nothing, except PasteChannel, which
 * sends the whole preset when the sink reports the unit online. GetPresetRecord and
 * SetPresetRecord gather one record from, or scatter it into, the parallel arrays without a scope
 * or sends.
 */
#include "document/korveler_doc.h"

#include "base/safe_save.h"
#include "base/user_prompt.h"
#include "base/utf16_text.h"
#include "document/kvx_file.h"
#include "document/param_fields.h"
#include "base/unit_type.h"
#include "dsp/scales.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Valid records are 0..kPresetCount - 1.
bool IsRecord(int record) { return record >= 0 && record < kPresetCount; }

// Clamps into kGainMin..kGainMax.
std::uint16_t ClampGain(std::uint16_t v) { return std::clamp(v, kGainMin, kGainMax); }

// Outputs 1 and 2 share the delay memory; channels 2 and 3 are measured
// against output 1. The subtraction wraps like the unit's 16-bit arithmetic,
// so an over-long partner delay read from a file lifts the limit instead of
// forcing the value to zero.
std::uint16_t LimitDelay(std::uint16_t wanted, std::uint16_t partner)
{
    // Example: a partner delay of 2000 gives a limit of 38. A partner delay of 2100 wraps to
    // 65474, so any wanted value passes unchanged.
    const auto limit = std::uint16_t(MaxDelaySum - partner);
    return std::min(wanted, limit);
}

// Channel 0 pairs with 1; every other channel, 2 and 3 included, is measured against channel 0.
int PartnerChannel(int ch) { return ch == 0 ? 1 : 0; }

std::uint8_t WithFlag(std::uint8_t flags, std::uint8_t bit, int on)
{
    // Only the given bit changes; every other flag bit is kept as it was.
    return on != 0 ? std::uint8_t(flags | bit) : std::uint8_t(flags & ~bit);
}

} // namespace

CKorvelerDoc::CKorvelerDoc()
{
    // A usable document from the start; OnNewDocument also resets the
    // program-wide values that travel with a new document.
    InitPresets();
}

void CKorvelerDoc::Send(ParamGroup group, int ch, int band)
{
    // The sink numbers from 1: channel 0, band 2 are sent as 1, 3; band -1 (no band) goes out as
    // 0.
    if (m_sink)
        m_sink->SendParamGroup(*this, group, ch + 1, band < 0 ? 0 : band + 1);
}

void CKorvelerDoc::SendField(ChannelField field, int ch, int band)
{
    // One field may map to several parameter groups; each is sent with the same channel and band.
    for (ParamGroup group : GroupsOfField(field))
        Send(group, ch, band);
}

template <class Store> void CKorvelerDoc::EditChannel(EditKind kind, int ch, int band, Store store)
{
    // As a local, the scope ends when EditChannel returns, after the store, the send and the
    // modified flag. ch and band are not range-checked here.
    const EditScope edit(*this, CurrentKey(kind, ch, band));
    store(channel[currentPreset][ch]);
    SendField(FieldOfEdit(kind), ch, band);
    SetModifiedFlag();
}

// ---- crossover ----

int CKorvelerDoc::GetHighPassFreq(int ch) const { return Channel(ch).highPassFreq; }
void CKorvelerDoc::SetHighPassFreq(int v, int ch)
{
    // v is narrowed to 16 bits without a range check; a value outside 0..65535 wraps.
    EditChannel(EditKind::HighPassFreq, ch, -1, [&](ChannelSettings& c) { c.highPassFreq = std::uint16_t(v); });
}
int CKorvelerDoc::GetHighPassType(int ch) const { return Channel(ch).highPassType; }
void CKorvelerDoc::SetHighPassType(int v, int ch)
{
    EditChannel(EditKind::HighPassType, ch, -1, [&](ChannelSettings& c) { c.highPassType = std::uint8_t(v); });
}
int CKorvelerDoc::GetLowPassFreq(int ch) const { return Channel(ch).lowPassFreq; }
void CKorvelerDoc::SetLowPassFreq(int v, int ch)
{
    EditChannel(EditKind::LowPassFreq, ch, -1, [&](ChannelSettings& c) { c.lowPassFreq = std::uint16_t(v); });
}
int CKorvelerDoc::GetLowPassType(int ch) const { return Channel(ch).lowPassType; }
void CKorvelerDoc::SetLowPassType(int v, int ch)
{
    EditChannel(EditKind::LowPassType, ch, -1, [&](ChannelSettings& c) { c.lowPassType = std::uint8_t(v); });
}

// ---- PEQ bands ----

int CKorvelerDoc::GetPeqFreq(int ch, int band) const { return Channel(ch).peq[band].freq; }
void CKorvelerDoc::SetPeqFreq(int v, int ch, int band)
{
    EditChannel(EditKind::PeqFreq, ch, band, [&](ChannelSettings& c) { c.peq[band].freq = std::uint16_t(v); });
}
void CKorvelerDoc::SetPeqFreqGain(int freq, int gainTenths, int ch, int band)
{
    // A handle dragged on the graph moves both at once: one message, not two.
    EditChannel(EditKind::PeqFreqGain, ch, band, [&](ChannelSettings& c) {
        c.peq[band].freq = std::uint16_t(freq);
        c.peq[band].gain = std::int16_t(gainTenths);
    });
}
int CKorvelerDoc::GetPeqGain(int ch, int band) const { return Channel(ch).peq[band].gain; }
void CKorvelerDoc::SetPeqGain(int v, int ch, int band)
{
    EditChannel(EditKind::PeqGain, ch, band, [&](ChannelSettings& c) { c.peq[band].gain = std::int16_t(v); });
}
int CKorvelerDoc::GetPeqWidth(int ch, int band) const { return Channel(ch).peq[band].width; }
void CKorvelerDoc::SetPeqWidth(int v, int ch, int band)
{
    EditChannel(EditKind::PeqWidth, ch, band, [&](ChannelSettings& c) { c.peq[band].width = std::uint8_t(v); });
}
int CKorvelerDoc::GetPeqBypass(int ch, int band) const { return Channel(ch).peq[band].bypass; }
void CKorvelerDoc::SetPeqBypass(int flag, int ch, int band)
{
    // Any non-zero flag is stored as 1.
    EditChannel(EditKind::PeqBypass, ch, band, [&](ChannelSettings& c) { c.peq[band].bypass = flag != 0 ? 1 : 0; });
}
int CKorvelerDoc::GetPeqType(int ch, int band) const { return Channel(ch).peq[band].type; }
void CKorvelerDoc::SetPeqType(int v, int ch, int band)
{
    EditChannel(EditKind::PeqType, ch, band, [&](ChannelSettings& c) { c.peq[band].type = std::uint8_t(v); });
}

// ---- gain, mute, polarity, delay, limiter ----

int CKorvelerDoc::GetGain(int ch) const { return OutputGainOf(Channel(ch)); }
void CKorvelerDoc::SetGain(int v, int ch)
{
    // The cast comes before the clamp, so a negative v wraps high: -1 becomes 65535 and is clamped
    // to kGainMax.
    EditChannel(EditKind::Gain, ch, -1, [&](ChannelSettings& c) { c.gain = ClampGain(std::uint16_t(v)); });
}
int CKorvelerDoc::GetMute(int ch) const { return MutedOf(Channel(ch)) ? 1 : 0; }
void CKorvelerDoc::SetMute(int flag, int ch)
{
    EditChannel(EditKind::Mute, ch, -1, [&](ChannelSettings& c) { c.flags = WithFlag(c.flags, kFlagMute, flag); });
}
int CKorvelerDoc::GetInvert(int ch) const { return InvertedOf(Channel(ch)) ? 1 : 0; }
void CKorvelerDoc::SetInvert(int flag, int ch)
{
    EditChannel(EditKind::Invert, ch, -1, [&](ChannelSettings& c) { c.flags = WithFlag(c.flags, kFlagInvert, flag); });
}
int CKorvelerDoc::GetDelay(int ch) const { return Channel(ch).delay; }
void CKorvelerDoc::SetDelay(int v, int ch)
{
    // The partner's delay is read from the current preset before the edit starts.
    const std::uint16_t partner = Channel(PartnerChannel(ch)).delay;
    EditChannel(EditKind::Delay, ch, -1, [&](ChannelSettings& c) { c.delay = LimitDelay(std::uint16_t(v), partner); });
}
int CKorvelerDoc::GetLimiterLevel(int ch) const { return LimiterLevelOf(Channel(ch)); }
void CKorvelerDoc::SetLimiterLevel(int v, int ch)
{
    // Only the low 8 bits are kept: 300 is stored as 44.
    EditChannel(EditKind::LimiterLevel, ch, -1,
                [&](ChannelSettings& c) { c.limiterLevel = std::uint16_t(unsigned(v) & 0xFFu); });
}

int CKorvelerDoc::LimiterAttackIndex(int ch) const { return LimiterAttackIndexOf(Channel(ch)); }

int CKorvelerDoc::LimiterReleaseIndex(int ch) const { return LimiterReleaseIndexOf(Channel(ch)); }

// ---- preset level ----

void CKorvelerDoc::SetCurrentPreset(int record)
{
    // Selecting a preset is not an edit: there is no scope, no send and no modified flag, and an
    // out-of-range record is ignored.
    if (IsRecord(record))
        currentPreset = record;
}

int CKorvelerDoc::SlotOfCurrentPreset() const
{
    // Linear search; if the table names the record twice, the first slot wins.
    for (int s = 0; s < kPresetCount; ++s)
        if (presetOrder[s] == currentPreset)
            return s;
    return 0;
}

int CKorvelerDoc::RecordOfSlot(int slot) const
{
    // Both the slot and its table entry are checked, since a file may store any value in
    // presetOrder.
    if (slot < 0 || slot >= kPresetCount || !IsRecord(presetOrder[slot]))
        return -1;
    return presetOrder[slot];
}

std::string CKorvelerDoc::SlotWithoutRecordText(int slot) const
{
    // An out-of-range slot is reported with entry -1.
    const int entry = slot >= 0 && slot < kPresetCount ? presetOrder[slot] : -1;
    return "P" + std::to_string(slot) + " names no preset record (the file's preset order says " +
           std::to_string(entry) + "), so it cannot be opened, stored or built.";
}

const char16_t* CKorvelerDoc::GetNamePtr(int record) const
{
    if (record < 0)
        record = currentPreset;
    // An invalid record yields an empty literal, so callers always get a terminated string.
    return IsRecord(record) ? name[record] : u"";
}

void CKorvelerDoc::SetName(int record, const std::string& utf8)
{
    if (record < 0)
        record = currentPreset;
    if (!IsRecord(record))
        return;
    // The key names the record, so typing into one preset's name merges while the gesture stays
    // open.
    const EditScope edit(*this, TextKey(EditKind::Name, record));
    StoreUtf16(name[record], kNameUnits, utf8);
    SetModifiedFlag();
}

// Goes through GetNamePtr, so a negative record means the current preset.
std::string CKorvelerDoc::GetName(int record) const { return Utf16ToUtf8(GetNamePtr(record), kNameMaxChars); }

// Unlike the setters, this reads only the current preset.
std::string CKorvelerDoc::GetNotes() const { return Utf16ToUtf8(notes[currentPreset], kNotesShownChars); }

void CKorvelerDoc::SetNotes(int record, const std::string& utf8)
{
    if (record < 0)
        record = currentPreset;
    if (!IsRecord(record))
        return;
    const EditScope edit(*this, TextKey(EditKind::Notes, record));
    StoreUtf16(notes[record], kNotesUnits, utf8);
    SetModifiedFlag();
}

void CKorvelerDoc::SetSpareText(int record, const std::string& utf8)
{
    if (record < 0)
        record = currentPreset;
    if (!IsRecord(record))
        return;
    const EditScope edit(*this, TextKey(EditKind::SpareText, record));
    StoreUtf16(spareText[record], kSpareTextUnits, utf8);
    SetModifiedFlag();
}

void CKorvelerDoc::InitPresets()
{
    // A two-way crossover at index 277 (about 1.62 kHz): Output 1 the low
    // band from 40 Hz, Output 2 the high band up to 22.2 kHz. Channels 2 and 3
    // are opened fully (12 is below 10 Hz, 433 above 32 kHz: both stages off).
    static constexpr std::uint16_t kHighPass[kChannelCount] = {85, 277, 12, 12};
    static constexpr std::uint16_t kLowPass[kChannelCount] = {277, 413, 433, 433};
    // Each slot shows the record of the same index, and default names count from 0, as slots are
    // numbered. spareText and spareValue are not touched.
    for (int p = 0; p < kPresetCount; ++p) {
        presetOrder[p] = std::int16_t(p);
        StoreUtf16(name[p], kNameUnits, "Preset " + std::to_string(p));
        StoreUtf16(notes[p], kNotesUnits, "(None)");
        for (int c = 0; c < kChannelCount; ++c) {
            ChannelSettings& cs = channel[p][c];
            // Resetting first gives every field not set below its default value.
            cs = ChannelSettings{};
            cs.gain = 150;       // 0 dB
            cs.highPassType = 6; // 24 dB Linkwitz-Riley
            cs.lowPassType = 6;
            cs.highPassFreq = kHighPass[c];
            cs.lowPassFreq = kLowPass[c];
            cs.spareA = 8;
            cs.spareB = 2;
            for (PeqBand& band : cs.peq) {
                band.freq = 252; // 1 kHz
                band.width = 65; // Q about 3
                band.type = 0;   // PEQ
            }
        }
    }
}

bool CKorvelerDoc::OnNewDocument()
{
    // A new document has no file and nothing to save.
    SetPathName(std::string());
    SetModifiedFlag(false);
    // The empty history becomes the save point, matching the cleared modified flag. The unit type
    // is left as it was.
    m_history.Clear(true);
    curveFiles = {};

    currentPreset = 0;
    // A new document shows and sends the unit's bands.
    m_peqBandsInUse = kUnitBands;
    InitPresets();
    SetCurrentPreset(0);
    // nullptr sender: the change comes from the document, so every view refreshes.
    UpdateAllViews(nullptr);
    return true;
}

// ---- gathering channels and records ----

ChannelSettings CKorvelerDoc::GetChannelSettings(int record, int ch) const { return channel[record][ch]; }

void CKorvelerDoc::SetChannelSettings(int record, int ch, const ChannelSettings& cs) { channel[record][ch] = cs; }

PresetRecord CKorvelerDoc::GetPresetRecord(int record) const
{
    // record is not range-checked; callers must pass 0..kPresetCount - 1. Whole arrays are copied,
    // including units past a text's terminator.
    PresetRecord rec;
    std::copy(std::begin(spareText[record]), std::end(spareText[record]), rec.spareText);
    std::copy(std::begin(notes[record]), std::end(notes[record]), rec.notes);
    std::copy(std::begin(name[record]), std::end(name[record]), rec.name);
    rec.presetOrder = presetOrder[record];
    rec.spareValue = spareValue[record];
    for (int c = 0; c < kChannelCount; ++c)
        rec.channel[c] = GetChannelSettings(record, c);
    return rec;
}

// The reverse of GetPresetRecord. It opens no edit scope, sends nothing and leaves the modified
// flag alone; callers handle those.
void CKorvelerDoc::SetPresetRecord(int record, const PresetRecord& rec)
{
    std::copy(std::begin(rec.spareText), std::end(rec.spareText), spareText[record]);
    std::copy(std::begin(rec.notes), std::end(rec.notes), notes[record]);
    std::copy(std::begin(rec.name), std::end(rec.name), name[record]);
    presetOrder[record] = rec.presetOrder;
    spareValue[record] = rec.spareValue;
    for (int c = 0; c < kChannelCount; ++c)
        SetChannelSettings(record, c, rec.channel[c]);
}

// ---- copy buffers ----

void CKorvelerDoc::CopyPreset(int slot)
{
    const int r = RecordOfSlot(slot);
    if (r < 0)
        return; // a slot table read from a damaged file may name no record
    // Only spareValue and the channels go to the clip; name, notes, spare text and slot entry stay
    // with the record.
    presetClip.spareValue = spareValue[r];
    for (int c = 0; c < kChannelCount; ++c)
        presetClip.channel[c] = GetChannelSettings(r, c);
    m_presetClipFull = true;
}

void CKorvelerDoc::PastePreset(int slot)
{
    const int r = RecordOfSlot(slot);
    if (r < 0)
        return;
    // The key carries the slot for the menu text and the record for the snapshot.
    const EditScope edit(*this, EditKey{EditKind::PastePreset, -1, -1, slot, r});
    // Taken as copied: no delay limit, no gain clamp, nothing sent.
    spareValue[r] = presetClip.spareValue;
    for (int c = 0; c < kChannelCount; ++c)
        SetChannelSettings(r, c, presetClip.channel[c]);
    SetModifiedFlag();
}

void CKorvelerDoc::CopyChannel(int ch)
{
    channelClip.channel = GetChannelSettings(currentPreset, ch);
    m_channelClipFull = true;
}

void CKorvelerDoc::PasteChannel(int ch)
{
    // Keyed on the current record, with its slot for the menu text.
    const EditScope edit(*this, EditKey{EditKind::PasteChannel, ch, -1, SlotOfCurrentPreset(), currentPreset});
    ChannelSettings cs = channelClip.channel;
    // The gain goes in as stored (readers clamp it); the delay must still fit
    // beside the other output's delay.
    cs.delay = LimitDelay(cs.delay, Channel(PartnerChannel(ch)).delay);
    SetChannelSettings(currentPreset, ch, cs);
    // Unlike the setters, nothing is sent unless the sink reports the unit online; the whole
    // preset goes at once.
    if (m_sink && m_sink->UnitOnline())
        SendCurrentPreset();
    SetModifiedFlag();
}

void CKorvelerDoc::SendCurrentPreset()
{
    if (m_sink)
        m_sink->SendCurrentPreset(*this);
}
