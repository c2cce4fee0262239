#pragma once
// Parameter blocks for the amplifier module: the unit takes ready-made DSP
// coefficients (computed here for its fixed 96 kHz sample rate), gain
// multipliers, delay lengths and limiter time constants, never the user's
// indices. Every encoder appends to a raw (unpacked) body and returns its new
// length; packing and framing happen afterwards.
#include <cstdint>
#include <vector>

#include "document/param_sink.h"
#include "document/preset_record.h"
#include "dsp/biquad_design.h"

using ParamBody = std::vector<std::uint8_t>;

constexpr double SAMPLE_RATE = kUnitSampleRate;

// Raw body sizes of the groups (address byte included).
constexpr int kSectionBytes = 20;    // five coefficient words
constexpr int kStoreBodyBytes = 641; // slot byte + whole preset + padding
constexpr int kStoreNameChars = 16;

// Write kinds (frame byte 6).
enum class WriteKind : std::uint8_t {
    BlockWrite = 1,
    LevelWrite = 2,
    PresetStore = 3,
    PresetRecall = 4,
};
// The byte a write kind has in the frame.
constexpr std::uint8_t WriteKindByte(WriteKind kind) { return static_cast<std::uint8_t>(kind); }

// x as a 28-bit two's-complement word with 23 fraction bits (range -16 <= x < 16,
// larger values wrap), most significant byte first; the top nibble of byte 0 is 0.
// The word is WordValue(x) (dsp/biquad_design.h).
int EncodeWord(ParamBody& body, double x);
// Inverse of EncodeWord for 4 bytes at p (sign-extends the 28-bit word).
double DecodeWord(const std::uint8_t* p);

// The section 0, 0, 1, 0, 0: passes the signal unchanged.
int EncodeFlatSection(ParamBody& body);
// Five words -a1, -a2, b0, b1, b2 of a normalised section.
int EncodeSection(ParamBody& body, const UnitSection& s);
// The same for raw coefficients (normalised first; a section whose
// normalised coefficients are not all finite goes out flat rather than as
// garbage).
int EncodeSection(ParamBody& body, const BiquadCoeffs& c);

// One band (BandSection) or first-order section (FirstOrderSection) as
// dsp/biquad_design.h designs it.
int EncodeBiquad(ParamBody& body, double gainDb, double freqHz, double q, int filterType, bool bypass);
int EncodeFirstOrder(ParamBody& body, double freqHz, bool lowPass, bool bypass);

// Crossover stages from the stored indices (frequency index, SlopeType): the
// two sections of HighPassStageSections / LowPassStageSections.
int EncodeHighPassSections(ParamBody& body, int freqIndex, int slope);
int EncodeLowPassSections(ParamBody& body, int freqIndex, int slope);

// Limiter smoothing words 1 - ca, ca, 1 - cr, cr for the attack and release
// exponents (attack 0.125 ms x sqrt(2)^attack, release 2^(release + 1) times that).
int EncodeLimiterTimesFor(ParamBody& body, int attackIndex, int releaseIndex);
// Delays in samples at 96 kHz (12 bits used) of outputs 1 and 2: three words.
int EncodeDelayFor(ParamBody& body, int delay1, int delay2);

// Address byte of a block write; outputs <= 1 address output 1, >= 2 output 2,
// bands <= 1 the first band. Groups without a block address give 0.
std::uint8_t BlockAddress(ParamGroup group, int output, int band);

// Encoders of values: one band, one output's settings, both outputs'
// delays. Nothing here reads a document: the caller hands in the record it
// means, whichever preset that is.
int EncodePeqBand(ParamBody& body, const PeqBand& band);
int EncodeHighPass(ParamBody& body, const ChannelSettings& out);
int EncodeLowPass(ParamBody& body, const ChannelSettings& out);
int EncodeGain(ParamBody& body, const ChannelSettings& out);
int EncodeDelay(ParamBody& body, const ChannelSettings& out1, const ChannelSettings& out2);
int EncodeLimiterTimes(ParamBody& body, const ChannelSettings& out);

// The 641-byte store body of preset for unit slot `slot` (0..9).
int BuildStoreBody(ParamBody& body, const PresetRecord& preset, int slot);

// Raw body of `group` of preset for output a (1 or 2; values outside are
// taken as the nearer one; the slot for StorePreset) and band b (1..8); an
// empty body when the group produces no frame (unknown group, RecallPreset,
// a per-output group with a = 0, a band outside 1..8).
ParamBody BuildParamBody(const PresetRecord& preset, ParamGroup group, int a, int b);

// The write kind carried in byte 6 for a group.
WriteKind WriteKindOf(ParamGroup group);

// Largest write frame: a store (L = 740) with its checksum.
constexpr int kMaxWriteFrameBytes = 741;

// Fills bytes 4..L-1 of a write frame for `group` (01 0D, the write kind and
// the packed raw body) into frame, which must hold kMaxWriteFrameBytes, and
// returns L; 0 when the group produces no frame. Bytes 0..3 and the checksum
// are the sender's (FinishWriteFrame). RecallPreset is not built here: its
// one byte goes out unpacked.
int BuildParamGroup(const PresetRecord& preset, ParamGroup group, int a, int b, std::uint8_t* frame);
