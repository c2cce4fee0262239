#pragma once
// Magnitude responses of the processing stages of an output.
//
// Every stage (high-pass crossover, low-pass crossover, each PEQ band) is
// evaluated as the analog prototype it stands for, on a fixed grid of 420
// frequencies, into one column of a table. Each output page owns one as the
// cache of what it draws: only stages whose settings changed are recomputed;
// the total of an output is the point-by-point sum of its columns in dB (the
// grid is fixed, so no interpolation is needed). Whoever needs a whole
// output once (the printed report) computes it as a value (AnalogOutputDb).
//
// Column use (every user of a page's table keeps to it):
//   0        high-pass crossover stage of the output being edited
//   1        low-pass crossover stage of the output being edited
//   2 + b    PEQ band b of the output being edited (8 bands: columns 2..9)
//   16 + k   crossover (high-pass times low-pass) of output k, k = 0..7, for
//            the outputs other than the one being edited (ComputeCrossover)
// Columns 0..15 form the edited output's total (SumOutputResponse); columns
// 16..23 are drawn as separate curves; the rest stay Inactive.
// What the unit's 96 kHz sections realise is in realised_response.h.

#include <array>

#include "dsp/response_grid.h"
#include "dsp/scales.h"

// State of a column, with the float code the table stores for it (-1, 1, 0).
enum class ColumnState : int {
    Inactive = -1, // takes part in nothing
    Valid = 0,     // computed
    Dirty = 1,     // its settings changed: recompute before reading
};

// The settings of one PEQ band, as the document holds them (indices).
struct PeqBandParams {
    int freq = kFreqIndex1kHz; // frequency index
    int gain = 0;              // tenths of a dB, signed 16-bit
    int width = 65;            // width index (a SlopeType for types 3 and 4)
    int bypass = 0;            // non-zero: the band is left out
    int type = FilterPeq;      // FilterType
};

// The two crossover stages of one output.
struct CrossoverParams {
    int highPassFreq = 0;
    int highPassType = SlopeLinkRiley24; // SlopeType
    int lowPassFreq = kFreqIndexMax;
    int lowPassType = SlopeLinkRiley24; // SlopeType
};

// Everything the response of one output depends on. The document fills it
// from a channel of the current preset.
struct OutputResponseParams {
    static constexpr int kMaxBands = 12; // bands per channel in the document
    CrossoverParams crossover;
    int bandsInUse = kUnitBands; // `peqBandsInUse`; bands from this one on are ignored
    std::array<PeqBandParams, kMaxBands> peq{};
};

class ResponseTable {
public:
    static constexpr int kColumns = 30;
    static constexpr int kPoints = kGridPoints;
    // Point i is frequency index i + 12: 9.843 Hz .. 31389.8 Hz in 1/36 octave steps.
    static constexpr int kFirstFreqIndex = kGridFirstFreqIndex;

    static constexpr int kColumnHighPass = 0;
    static constexpr int kColumnLowPass = 1;
    static constexpr int kColumnFirstBand = 2;
    static constexpr int kEditedColumns = 16; // columns 0..15 make up the edited output
    static constexpr int kColumnFirstOtherOutput = 16;
    static constexpr int kOtherOutputs = 8;

    // Program-start contents: every cell 0 dB, every column Valid.
    ResponseTable();
    void Reset();

    // Frequency in Hz of point i (f of grid index i + 12).
    static double PointFrequency(int point);

    // Magnitude in dB of a cell; 0 for a cell outside the table.
    float Cell(int column, int point) const;
    // The 420 cells of a column (nullptr for a column outside the table).
    const float* Column(int column) const;

    // One column's cells and state, to be put back as they were.
    struct ColumnCopy {
        std::array<float, kPoints> cells{};
        ColumnState state = ColumnState::Inactive;
    };
    ColumnCopy SaveColumn(int column) const;
    // A column outside the table ignores it.
    void RestoreColumn(int column, const ColumnCopy& copy);

    // Column states; a column outside the table reads as Inactive and
    // ignores every change.
    ColumnState State(int column) const;
    void SetState(int column, ColumnState state);
    void SetAllStates(ColumnState state);

    // Evaluates one stage into a column and marks it Valid (in every case).
    // accumulate false clears the column first; true multiplies onto what it
    // holds (adds in dB). Stages that contribute nothing leave the column as
    // it is then: types 0..2 with gain 0; a high-pass at or below the lowest
    // frequency of its range (index 12, "switched off") or with a slope
    // above 11; a low-pass at or above index 433 or with a slope above 11; a
    // bypassed stage (bypass non-zero); a filter type above 12.
    // gain is read as signed 16-bit tenths of a dB.
    void ComputeStageResponse(int column, int filterType, int freqIndex, int width, int gain, int bypass,
                              bool accumulate);

    // Adds one section H(s) = (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0),
    // s = j f / fc (fc in Hz), in dB into every point of the column. A zero
    // of the numerator exactly on the grid gives minus infinity there.
    void EvaluateSection(int column, double b2, double b1, double b0, double a2, double a1, double a0, double fc);

    // Total of the edited output at one point: the sum in dB over the
    // columns 0..15 that are Valid, in column order. 0 outside the table.
    float SumOutputResponse(int point) const;
    // The same for every point at once (the same sums, in the same order).
    void SumOutputResponse(std::array<float, kPoints>& total) const;

    // Column = high-pass (type 3) of the crossover, then the low-pass
    // (type 4) accumulated onto it: the band-pass of the output's crossover.
    void ComputeCrossover(int column, const CrossoverParams& crossover);

    // Column = the whole response of one output: cleared to flat, then the
    // high-pass, the low-pass and bands 0..bandsInUse-1 accumulated.
    void ComputeOutputTotal(int column, const OutputResponseParams& output);

    // Brings the Dirty columns 0..15 of the edited output up to date:
    // column 0 its high-pass, column 1 its low-pass, column 2 + b band b.
    // A Dirty column with no band behind it (b >= 12) is left as it is.
    void UpdateEditedOutput(const OutputResponseParams& output);

    // Brings column 16 + k up to date when it is Dirty (k = 0..7).
    void UpdateOtherOutput(int k, const CrossoverParams& crossover);

private:
    static bool ValidColumn(int column) { return column >= 0 && column < kColumns; }

    std::array<std::array<float, kPoints>, kColumns> m_cells{};
    std::array<ColumnState, kColumns> m_states{};
};

// The analog model of one whole output in dB, as ComputeOutputTotal puts it
// into a column, without a table.
void AnalogOutputDb(const OutputResponseParams& output, std::array<float, ResponseTable::kPoints>& db);
