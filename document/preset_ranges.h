#pragma once
// The legal values of what a preset sends to a unit, and the nearest legal
// value of anything else. A document is read as it is (it round-trips byte
// for byte), so a damaged or foreign file can hold a band gain of -3276.8 dB
// or a delay pair past what the unit can hold; these functions find such
// fields, for one warning and the sheet's marks, and give the values every
// encoder sends instead. Only what reaches the unit is judged: the two
// outputs, the bands the unit has, and the slot table.
#include "document/preset_record.h"

#include <string>
#include <vector>

enum class PresetField {
    Flags,         // bits other than mute and polarity
    Gain,          // output gain index outside 30..450
    Delay,         // the pair's sum past MaxDelaySum (named on the output cut back)
    HighPassFreq,  // outside the high-pass stage's frequency range
    HighPassSlope, // not a SlopeType
    LowPassFreq,
    LowPassSlope,
    BandType,   // not a FilterType
    BandFreq,   // outside the band type's frequency range
    BandGain,   // outside the band type's gain range (types with a gain only)
    BandWidth,  // outside the band type's width range
    BandBypass, // neither 0 nor 1
};

struct OutOfRangeField {
    int output = 0; // 0 or 1
    int band = -1;  // 0-based, -1 for an output's own fields
    PresetField field = PresetField::Flags;

    bool operator==(const OutOfRangeField&) const = default;
};

// The band as the unit may get it: the type first (an unknown type becomes
// PEQ, as its name shows), then frequency, width and, for types with a gain,
// the gain clamped to that type's ranges; bypass other than 0 counts as 1.
PeqBand NearestLegalBand(const PeqBand& band);

// A crossover stage's frequency within its range (filter type 3 for the
// high-pass, 4 for the low-pass) and a slope within the SlopeTypes.
int NearestLegalCrossoverFreq(int freq, bool highPass);
int NearestLegalSlope(int slope);

// The delay pair within MaxDelaySum: the first output's delay alone is cut
// to the sum, and the second's to what the first leaves.
void NearestLegalDelays(int& delay1, int& delay2);

// Every field of the record's two outputs (and their unit bands) that holds
// a value no unit may be sent, in output, band, field order.
std::vector<OutOfRangeField> FindOutOfRange(const PresetRecord& record);

// The record with every field of FindOutOfRange at its nearest legal value
// (and the flags' unused bits cleared); everything else left as it is.
PresetRecord NearestLegalRecord(const PresetRecord& record);

// Whether a slot table names each record 0..9 exactly once.
bool IsLegalPresetOrder(const std::int16_t (&order)[kPresetCount]);

// "Output 1 PEQ 3 gain", "Output 2 delay", "Output 1 high-pass slope".
std::string FieldText(const OutOfRangeField& field);

class CKorvelerDoc;

// One line per slot whose preset holds values out of range, naming the
// preset and its fields ("P3 Sub Cardioid: Output 1 PEQ 3 gain, Output 2
// delay"), and one for a slot table that does not name each record once.
// Empty when the document holds nothing a unit may not get.
std::vector<std::string> OutOfRangeReport(const CKorvelerDoc& doc);

// What a unit's preset memory keeps of a name character: seven bits, of
// which only printable ASCII shows as itself; anything else is stored as '?'
// (cutting the top bit would make "ü" a '|').
char UnitNameChar(char16_t c);
// Whether the first 16 characters of a name (up to its end) are kept as they are.
bool NameFitsUnit(const char16_t* name);
