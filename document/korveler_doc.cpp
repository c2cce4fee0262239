#include "document/korveler_doc.h"

#include "document/kvx_file.h"
#include "document/param_fields.h"
#include "document/program_values.h"
#include "document/safe_save.h"
#include "document/user_prompt.h"
#include "document/utf16_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

bool IsRecord(int record) { return record >= 0 && record < kPresetCount; }

std::uint16_t ClampGain(std::uint16_t v) { return std::clamp(v, kGainMin, kGainMax); }

// Outputs 1 and 2 share the delay memory; channels 2 and 3 are measured
// against output 1. The subtraction wraps like the unit's 16-bit arithmetic,
// so an over-long partner delay read from a file lifts the limit instead of
// forcing the value to zero.
std::uint16_t LimitDelay(std::uint16_t wanted, std::uint16_t partner)
{
    const auto limit = std::uint16_t(MaxDelaySum - partner);
    return std::min(wanted, limit);
}

int PartnerChannel(int ch) { return ch == 0 ? 1 : 0; }

} // namespace

CKorvelerDoc::CKorvelerDoc()
{
    // A usable document from the start; OnNewDocument also resets the
    // program-wide values that travel with a new document.
    InitPresets();
}

void CKorvelerDoc::Send(ParamGroup group, int ch, int band)
{
    if (IParamSink* sink = GetParamSink())
        sink->SendParamGroup(*this, group, ch + 1, band < 0 ? 0 : band + 1);
}

void CKorvelerDoc::SendField(ChannelField field, int ch, int band)
{
    for (ParamGroup group : GroupsOfField(field))
        Send(group, ch, band);
}

// ---- crossover ----

int CKorvelerDoc::GetHighPassFreq(int ch) const { return highPassFreq[currentPreset][ch]; }
void CKorvelerDoc::SetHighPassFreq(int v, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::HighPassFreq, ch, -1));
    highPassFreq[currentPreset][ch] = std::uint16_t(v);
    SendField(ChannelField::HighPassFreq, ch, -1);
    SetModifiedFlag();
}
int CKorvelerDoc::GetHighPassType(int ch) const { return highPassType[currentPreset][ch]; }
void CKorvelerDoc::SetHighPassType(int v, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::HighPassType, ch, -1));
    highPassType[currentPreset][ch] = std::uint8_t(v);
    SendField(ChannelField::HighPassType, ch, -1);
    SetModifiedFlag();
}
int CKorvelerDoc::GetLowPassFreq(int ch) const { return lowPassFreq[currentPreset][ch]; }
void CKorvelerDoc::SetLowPassFreq(int v, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::LowPassFreq, ch, -1));
    lowPassFreq[currentPreset][ch] = std::uint16_t(v);
    SendField(ChannelField::LowPassFreq, ch, -1);
    SetModifiedFlag();
}
int CKorvelerDoc::GetLowPassType(int ch) const { return lowPassType[currentPreset][ch]; }
void CKorvelerDoc::SetLowPassType(int v, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::LowPassType, ch, -1));
    lowPassType[currentPreset][ch] = std::uint8_t(v);
    SendField(ChannelField::LowPassType, ch, -1);
    SetModifiedFlag();
}

// ---- PEQ bands ----

int CKorvelerDoc::GetPeqFreq(int ch, int band) const { return peq.freq[currentPreset][ch][band]; }
void CKorvelerDoc::SetPeqFreq(int v, int ch, int band)
{
    const EditScope edit(*this, CurrentKey(EditKind::PeqFreq, ch, band));
    peq.freq[currentPreset][ch][band] = std::uint16_t(v);
    SendField(ChannelField::PeqBand, ch, band);
    SetModifiedFlag();
}
void CKorvelerDoc::SetPeqFreqGain(int freq, int gainTenths, int ch, int band)
{
    const EditScope edit(*this, CurrentKey(EditKind::PeqFreqGain, ch, band));
    // A handle dragged on the graph moves both at once: one message, not two.
    peq.freq[currentPreset][ch][band] = std::uint16_t(freq);
    peq.gain[currentPreset][ch][band] = std::int16_t(gainTenths);
    SendField(ChannelField::PeqBand, ch, band);
    SetModifiedFlag();
}
int CKorvelerDoc::GetPeqGain(int ch, int band) const { return peq.gain[currentPreset][ch][band]; }
void CKorvelerDoc::SetPeqGain(int v, int ch, int band)
{
    const EditScope edit(*this, CurrentKey(EditKind::PeqGain, ch, band));
    peq.gain[currentPreset][ch][band] = std::int16_t(v);
    SendField(ChannelField::PeqBand, ch, band);
    SetModifiedFlag();
}
int CKorvelerDoc::GetPeqWidth(int ch, int band) const { return peq.width[currentPreset][ch][band]; }
void CKorvelerDoc::SetPeqWidth(int v, int ch, int band)
{
    const EditScope edit(*this, CurrentKey(EditKind::PeqWidth, ch, band));
    peq.width[currentPreset][ch][band] = std::uint8_t(v);
    SendField(ChannelField::PeqBand, ch, band);
    SetModifiedFlag();
}
int CKorvelerDoc::GetPeqBypass(int ch, int band) const { return peq.bypass[currentPreset][ch][band]; }
void CKorvelerDoc::SetPeqBypass(int flag, int ch, int band)
{
    const EditScope edit(*this, CurrentKey(EditKind::PeqBypass, ch, band));
    peq.bypass[currentPreset][ch][band] = flag != 0 ? 1 : 0;
    SendField(ChannelField::PeqBand, ch, band);
    SetModifiedFlag();
}
int CKorvelerDoc::GetPeqType(int ch, int band) const { return peq.type[currentPreset][ch][band]; }
void CKorvelerDoc::SetPeqType(int v, int ch, int band)
{
    const EditScope edit(*this, CurrentKey(EditKind::PeqType, ch, band));
    peq.type[currentPreset][ch][band] = std::uint8_t(v);
    SendField(ChannelField::PeqBand, ch, band);
    SetModifiedFlag();
}

// ---- gain, mute, polarity, delay, limiter ----

int CKorvelerDoc::GetGain(int ch) const { return ClampGain(gain[currentPreset][ch]); }
void CKorvelerDoc::SetGain(int v, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::Gain, ch, -1));
    gain[currentPreset][ch] = ClampGain(std::uint16_t(v));
    SendField(ChannelField::Gain, ch, -1);
    SetModifiedFlag();
}
int CKorvelerDoc::GetMute(int ch) const { return (flags[currentPreset][ch] & kFlagMute) ? 1 : 0; }
void CKorvelerDoc::SetMute(int flag, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::Mute, ch, -1));
    std::uint8_t& f = flags[currentPreset][ch];
    f = flag != 0 ? std::uint8_t(f | kFlagMute) : std::uint8_t(f & ~kFlagMute);
    SendField(ChannelField::Flags, ch, -1);
    SetModifiedFlag();
}
int CKorvelerDoc::GetInvert(int ch) const { return (flags[currentPreset][ch] & kFlagInvert) ? 1 : 0; }
void CKorvelerDoc::SetInvert(int flag, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::Invert, ch, -1));
    std::uint8_t& f = flags[currentPreset][ch];
    f = flag != 0 ? std::uint8_t(f | kFlagInvert) : std::uint8_t(f & ~kFlagInvert);
    SendField(ChannelField::Flags, ch, -1);
    SetModifiedFlag();
}
int CKorvelerDoc::GetDelay(int ch) const { return delay[currentPreset][ch]; }
void CKorvelerDoc::SetDelay(int v, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::Delay, ch, -1));
    delay[currentPreset][ch] = LimitDelay(std::uint16_t(v), delay[currentPreset][PartnerChannel(ch)]);
    SendField(ChannelField::Delay, ch, -1);
    SetModifiedFlag();
}
int CKorvelerDoc::GetLimiterLevel(int ch) const { return limiterLevel[currentPreset][ch] & 0xFF; }
void CKorvelerDoc::SetLimiterLevel(int v, int ch)
{
    const EditScope edit(*this, CurrentKey(EditKind::LimiterLevel, ch, -1));
    limiterLevel[currentPreset][ch] = std::uint16_t(unsigned(v) & 0xFFu);
    SendField(ChannelField::LimiterLevel, ch, -1);
    SetModifiedFlag();
}

int CKorvelerDoc::LimiterAttackIndex(int ch) const
{
    // One attack step per octave of the high-pass corner (36 grid steps):
    // index 72 is about 31 Hz, 252 is 1 kHz. Lower corners need slower attacks
    // so the limiter does not ride on single cycles.
    const int n = highPassFreq[currentPreset][ch];
    if (n < 72)
        return 17;
    if (n < 108)
        return 14;
    if (n < 144)
        return 12;
    if (n < 180)
        return 10;
    if (n < 216)
        return 8;
    if (n < 252)
        return 6;
    if (n < 288)
        return 4;
    return 2;
}

int CKorvelerDoc::LimiterReleaseIndex(int) const { return 3; }

// ---- preset level ----

void CKorvelerDoc::SetCurrentPreset(int record)
{
    if (IsRecord(record))
        currentPreset = record;
}

int CKorvelerDoc::SlotOfCurrentPreset() const
{
    for (int s = 0; s < kPresetCount; ++s)
        if (presetOrder[s] == currentPreset)
            return s;
    return 0;
}

int CKorvelerDoc::RecordOfSlot(int slot) const
{
    if (slot < 0 || slot >= kPresetCount || !IsRecord(presetOrder[slot]))
        return -1;
    return presetOrder[slot];
}

std::string CKorvelerDoc::SlotWithoutRecordText(int slot) const
{
    const int entry = slot >= 0 && slot < kPresetCount ? presetOrder[slot] : -1;
    return "P" + std::to_string(slot) + " names no preset record (the file's preset order says " +
           std::to_string(entry) + "), so it cannot be opened, stored or built.";
}

const char16_t* CKorvelerDoc::GetNamePtr(int record) const
{
    if (record < 0)
        record = currentPreset;
    return IsRecord(record) ? name[record] : u"";
}

void CKorvelerDoc::SetName(int record, const std::string& utf8)
{
    if (record < 0)
        record = currentPreset;
    if (!IsRecord(record))
        return;
    const EditScope edit(*this, TextKey(EditKind::Name, record));
    StoreUtf16(name[record], kNameUnits, utf8);
    SetModifiedFlag();
}

std::string CKorvelerDoc::GetName(int record) const { return Utf16ToUtf8(GetNamePtr(record), kNameMaxChars); }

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
    for (int p = 0; p < kPresetCount; ++p) {
        presetOrder[p] = std::int16_t(p);
        StoreUtf16(name[p], kNameUnits, "Preset " + std::to_string(p));
        StoreUtf16(notes[p], kNotesUnits, "(None)");
        for (int c = 0; c < kChannelCount; ++c) {
            flags[p][c] = 0;
            gain[p][c] = 150; // 0 dB
            delay[p][c] = 0;
            highPassType[p][c] = 6; // 24 dB Linkwitz-Riley
            lowPassType[p][c] = 6;
            highPassFreq[p][c] = kHighPass[c];
            lowPassFreq[p][c] = kLowPass[c];
            spareA[p][c] = 8;
            spareB[p][c] = 2;
            limiterLevel[p][c] = 0;
            for (int b = 0; b < kBandCount; ++b) {
                peq.freq[p][c][b] = 252; // 1 kHz
                peq.gain[p][c][b] = 0;
                peq.width[p][c][b] = 65; // Q about 3
                peq.bypass[p][c][b] = 0;
                peq.type[p][c][b] = 0; // PEQ
            }
        }
    }
}

bool CKorvelerDoc::OnNewDocument()
{
    // A new document has no file and nothing to save.
    SetPathName(std::string());
    SetModifiedFlag(false);
    m_history.Clear(true);
    curveFiles = {};

    currentPreset = 0;
    outputsShown = 2;
    peqBandsInUse = 8;
    InitPresets();
    SetCurrentPreset(0);
    UpdateAllViews(nullptr);
    return true;
}

// ---- gathering channels and records ----

ChannelSettings CKorvelerDoc::GetChannelSettings(int record, int ch) const
{
    ChannelSettings cs;
    cs.flags = flags[record][ch];
    cs.gain = gain[record][ch];
    cs.delay = delay[record][ch];
    cs.highPassFreq = highPassFreq[record][ch];
    cs.lowPassFreq = lowPassFreq[record][ch];
    cs.highPassType = highPassType[record][ch];
    cs.lowPassType = lowPassType[record][ch];
    for (int b = 0; b < kBandCount; ++b) {
        cs.peq[b].freq = peq.freq[record][ch][b];
        cs.peq[b].gain = peq.gain[record][ch][b];
        cs.peq[b].width = peq.width[record][ch][b];
        cs.peq[b].bypass = peq.bypass[record][ch][b];
        cs.peq[b].type = peq.type[record][ch][b];
    }
    cs.spareA = spareA[record][ch];
    cs.spareB = spareB[record][ch];
    cs.limiterLevel = limiterLevel[record][ch];
    return cs;
}

void CKorvelerDoc::SetChannelSettings(int record, int ch, const ChannelSettings& cs)
{
    flags[record][ch] = cs.flags;
    gain[record][ch] = cs.gain;
    delay[record][ch] = cs.delay;
    highPassFreq[record][ch] = cs.highPassFreq;
    lowPassFreq[record][ch] = cs.lowPassFreq;
    highPassType[record][ch] = cs.highPassType;
    lowPassType[record][ch] = cs.lowPassType;
    for (int b = 0; b < kBandCount; ++b) {
        peq.freq[record][ch][b] = cs.peq[b].freq;
        peq.gain[record][ch][b] = cs.peq[b].gain;
        peq.width[record][ch][b] = cs.peq[b].width;
        peq.bypass[record][ch][b] = cs.peq[b].bypass;
        peq.type[record][ch][b] = cs.peq[b].type;
    }
    spareA[record][ch] = cs.spareA;
    spareB[record][ch] = cs.spareB;
    limiterLevel[record][ch] = cs.limiterLevel;
}

PresetRecord CKorvelerDoc::GetPresetRecord(int record) const
{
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
    presetClip.spareValue = spareValue[r];
    for (int c = 0; c < kChannelCount; ++c)
        presetClip.channel[c] = GetChannelSettings(r, c);
    presetClipFull = true;
}

void CKorvelerDoc::PastePreset(int slot)
{
    const int r = RecordOfSlot(slot);
    if (r < 0)
        return;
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
    channelClipFull = true;
}

void CKorvelerDoc::PasteChannel(int ch)
{
    const EditScope edit(*this, EditKey{EditKind::PasteChannel, ch, -1, SlotOfCurrentPreset(), currentPreset});
    ChannelSettings cs = channelClip.channel;
    // The gain goes in as stored (readers clamp it); the delay must still fit
    // beside the other output's delay.
    cs.delay = LimitDelay(cs.delay, delay[currentPreset][PartnerChannel(ch)]);
    SetChannelSettings(currentPreset, ch, cs);
    if (const IParamSink* sink = GetParamSink(); sink && sink->UnitOnline())
        SendCurrentPreset();
    SetModifiedFlag();
}

void CKorvelerDoc::SendCurrentPreset()
{
    if (IParamSink* sink = GetParamSink())
        sink->SendCurrentPreset(*this);
}
