#pragma once
// The unit's filters: every processing stage of an output as the 96 kHz
// biquad sections the amplifier module runs, both with ideal coefficients
// and with the coefficients its 23-bit fraction words realise.
//
// The unit runs, per output, two sections for the high-pass crossover, two
// for the low-pass and one for each of its eight PEQ bands. It takes each
// section as five words -a1, -a2, b0, b1, b2 (a0 normalised to 1), each a
// 28-bit two's-complement number with 23 fraction bits. The parameter blocks
// encode exactly these sections, and the realised responses are evaluated
// from them, so what is drawn and what is sent cannot drift apart.

#include <array>
#include <cstdint>
#include <optional>

// The unit's fixed sample rate, in Hz.
constexpr double kUnitSampleRate = 96000.0;

// Fraction bits of a coefficient word and the word's modulus (2^28: it wraps
// beyond +-16).
constexpr double kWordScale = 8388608.0;
constexpr double kWordModulus = 268435456.0;

// Biquad coefficients of (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2).
struct BiquadCoeffs {
    double b0, b1, b2, a0, a1, a2;
};

// A section with a0 = 1: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct UnitSection {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The section that passes the signal unchanged (words 0, 0, 1, 0, 0).
constexpr UnitSection kFlatSection{};

// The raw 28-bit word the unit holds for x: x * 2^23 truncated toward zero,
// wrapped to 28 bits and sign-extended; non-finite x gives 0. This is the
// one rounding of every coefficient, both for the words sent and for the
// realised responses.
std::int32_t WordValue(double x);
// The value the unit's word for x stands for: WordValue(x) / 2^23.
double RealisedWord(double x);

// Normalises c to a0 = 1; a section whose normalised coefficients are not
// all finite becomes flat rather than garbage.
UnitSection NormaliseSection(const BiquadCoeffs& c);
// Every coefficient of s as its word realises it.
UnitSection RealiseSection(const UnitSection& s);

// Audio EQ Cookbook (R. Bristow-Johnson) design at 96 kHz for the band
// filter types that have one (FilterPeq, FilterLowShelf, FilterHighShelf,
// FilterAllPass, FilterBandPass, FilterNotch, FilterVariQLowPass,
// FilterVariQHighPass); nullopt for every other type.
std::optional<BiquadCoeffs> DesignBiquad(double gainDb, double freqHz, double q, int filterType);
// Bilinear first-order low- or high-pass with its corner prewarped to freqHz.
BiquadCoeffs DesignFirstOrder(double freqHz, bool lowPass);

// One band as the unit runs it: flat when bypassed, for a type without a
// design and for a degenerate design.
UnitSection BandSection(double gainDb, double freqHz, double q, int filterType, bool bypass);
UnitSection FirstOrderSection(double freqHz, bool lowPass, bool bypass);

// PEQ band from its stored indices (gain in signed tenths of a dB, width
// index, FilterType).
UnitSection PeqBandSection(int freqIndex, int gain, int width, int filterType, int bypass);

// The unit has two sections per crossover stage.
constexpr int kStageSections = 2;
using StageSections = std::array<UnitSection, kStageSections>;

// Crossover stages from the stored indices (frequency index, SlopeType).
// Slopes with one section get a flat second one; 48 dB slopes and unknown
// ones go to the unit as 24 dB Linkwitz-Riley (they do not fit in two
// sections). The high-pass below 10 Hz becomes a 12 dB Butterworth at 5 Hz;
// the low-pass above 32 kHz is switched off (two flat sections).
StageSections HighPassStageSections(int freqIndex, int slope);
StageSections LowPassStageSections(int freqIndex, int slope);

// Linear output gain for the gain index (tenths of a dB below +15 dB,
// limited to 30..450); inverted polarity negates it, mute makes it 0.
double GainMultiplier(int gainIndex, bool mute, bool invert);
