#include "dsp/response.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/crossover.h"

namespace {

// Frequencies of the 420 points, computed once with the grid formula.
const std::array<double, ResponseTable::kPoints>& PointFrequencies() {
    static const std::array<double, ResponseTable::kPoints> freqs = [] {
        std::array<double, ResponseTable::kPoints> f{};
        for (int i = 0; i < ResponseTable::kPoints; ++i) f[i] = FreqIndexToHz(i + ResponseTable::kFirstFreqIndex);
        return f;
    }();
    return freqs;
}

}  // namespace

ResponseTable::ResponseTable() { Reset(); }

void ResponseTable::Reset() {
    for (auto& column : cells_) column.fill(0.0f);
    states_.fill(ColumnState::Valid);
}

ResponseTable::ColumnCopy ResponseTable::SaveColumn(int column) const {
    ColumnCopy copy;
    if (!ValidColumn(column)) return copy;
    copy.cells = cells_[column];
    copy.state = states_[column];
    return copy;
}

void ResponseTable::RestoreColumn(int column, const ColumnCopy& copy) {
    if (!ValidColumn(column)) return;
    cells_[column] = copy.cells;
    states_[column] = copy.state;
}

double ResponseTable::PointFrequency(int point) {
    if (point < 0 || point >= kPoints) return FreqIndexToHz(point + kFirstFreqIndex);
    return PointFrequencies()[point];
}

float ResponseTable::Cell(int column, int point) const {
    if (!ValidColumn(column) || point < 0 || point >= kPoints) return 0.0f;
    return cells_[column][point];
}

const float* ResponseTable::Column(int column) const {
    return ValidColumn(column) ? cells_[column].data() : nullptr;
}

ColumnState ResponseTable::State(int column) const {
    return ValidColumn(column) ? states_[column] : ColumnState::Inactive;
}

void ResponseTable::SetState(int column, ColumnState state) {
    if (ValidColumn(column)) states_[column] = state;
}

void ResponseTable::SetAllStates(ColumnState state) { states_.fill(state); }

void ResponseTable::EvaluateSection(int column, double b2, double b1, double b0, double a2, double a1, double a0,
                                    double fc) {
    if (!ValidColumn(column)) return;
    const auto& freqs = PointFrequencies();
    const double invFc = 1.0 / fc;
    auto& cells = cells_[column];
    for (int i = 0; i < kPoints; ++i) {
        // s = j w, so s^2 = -w^2: the polynomials split into real and imaginary parts.
        const double w = freqs[i] * invFc;
        const double w2 = w * w;
        const std::complex<double> n(b0 - b2 * w2, b1 * w);
        const std::complex<double> d(a0 - a2 * w2, a1 * w);
        const std::complex<double> h = n / d;
        cells[i] = static_cast<float>(cells[i] + 20.0 * std::log10(std::abs(h)));
    }
}

void ResponseTable::ComputeStageResponse(int column, int filterType, int freqIndex, int width, int gain, int bypass,
                                         bool accumulate) {
    if (!ValidColumn(column)) return;
    const double fc = FreqIndexToHz(freqIndex);
    const int signedGain = static_cast<std::int16_t>(gain);
    const double gainDb = signedGain * 0.1;
    const double q = WidthToQ(width);

    states_[column] = ColumnState::Valid;
    if (!accumulate) cells_[column].fill(0.0f);

    // Stages that are switched off or flat add nothing.
    const bool hasGain = filterType >= FilterPeq && filterType <= FilterHighShelf;
    if (hasGain && signedGain == 0) return;
    if (filterType == FilterHighPass || filterType == FilterLowPass) {
        const ParameterRange freqRange = GetParameterRange(ParamFrequency, filterType);
        const ParameterRange slopeRange = GetParameterRange(ParamWidth, filterType);
        // A high-pass at its lowest and a low-pass at its highest index stand
        // for "no filter" (below 10 Hz, above 32 kHz).
        if (filterType == FilterHighPass && freqIndex <= freqRange.min) return;
        if (filterType == FilterLowPass && freqIndex >= freqRange.max) return;
        if (width > slopeRange.max) return;
    }
    if (bypass != 0) return;

    // Peaking and shelving prototypes of the RBJ audio-EQ cookbook; A is the
    // square root of the linear gain.
    const double a = std::pow(10.0, gainDb * 0.025);
    const double sqrtA = std::sqrt(a);
    // Transmission zero one octave above (low-pass) or below (high-pass) fc.
    const double ellipticDamping = std::sqrt(1.155);

    switch (filterType) {
    case FilterPeq: EvaluateSection(column, 1, a / q, 1, 1, 1 / (a * q), 1, fc); break;
    case FilterLowShelf: EvaluateSection(column, a, a * sqrtA / q, a * a, a, sqrtA / q, 1, fc); break;
    case FilterHighShelf: EvaluateSection(column, a * a, a * sqrtA / q, a, 1, sqrtA / q, a, fc); break;
    case FilterAllPass: EvaluateSection(column, 1, -1 / q, 1, 1, 1 / q, 1, fc); break;
    case FilterBandPass: EvaluateSection(column, 0, 1 / q, 0, 1, 1 / q, 1, fc); break;
    case FilterNotch: EvaluateSection(column, 1, 0, 1, 1, 1 / q, 1, fc); break;
    // First-order all-pass: flat; its phase angle does not enter the magnitude.
    case FilterPhase: EvaluateSection(column, 0, -1, 1, 0, 1, 1, fc); break;
    case FilterVariQLowPass: EvaluateSection(column, 0, 0, 1, 1, 1 / q, 1, fc); break;
    case FilterVariQHighPass: EvaluateSection(column, 1, 0, 0, 1, 1 / q, 1, fc); break;
    case FilterEllipticLowPass: EvaluateSection(column, 0.25, 0, 1, 1, ellipticDamping, 1, fc); break;
    case FilterEllipticHighPass: EvaluateSection(column, 1, 0, 0.25, 1, ellipticDamping, 1, fc); break;
    case FilterHighPass:
    case FilterLowPass: {
        if (width < 0) return;
        const bool lowPass = filterType == FilterLowPass;
        for (const SlopeSection& sec : SlopePrototypes()[width]) {
            const double sectionFc = fc * (lowPass ? sec.k : sec.invK);
            if (sec.order == 2) {
                if (lowPass)
                    EvaluateSection(column, 0, 0, 1, 1, sec.damping, 1, sectionFc);
                else
                    EvaluateSection(column, 1, 0, 0, 1, sec.damping, 1, sectionFc);
            } else {
                if (lowPass)
                    EvaluateSection(column, 0, 0, 1, 0, 1, 1, sectionFc);
                else
                    EvaluateSection(column, 0, 1, 0, 0, 1, 1, sectionFc);
            }
        }
        break;
    }
    default: break;  // unknown types add nothing
    }
}

float ResponseTable::SumOutputResponse(int point) const {
    if (point < 0 || point >= kPoints) return 0.0f;
    float sum = 0.0f;
    for (int c = 0; c < kEditedColumns; ++c)
        if (states_[c] == ColumnState::Valid) sum += cells_[c][point];
    return sum;
}

void ResponseTable::ComputeCrossover(int column, const CrossoverParams& crossover) {
    ComputeStageResponse(column, FilterHighPass, crossover.highPassFreq, crossover.highPassType, 0, 0, false);
    ComputeStageResponse(column, FilterLowPass, crossover.lowPassFreq, crossover.lowPassType, 0, 0, true);
}

void ResponseTable::ComputeOutputTotal(int column, const OutputResponseParams& output) {
    // A bypassed flat PEQ clears the column and adds nothing.
    ComputeStageResponse(column, FilterPeq, kFreqIndex1kHz, 65, 0, 1, false);
    const CrossoverParams& x = output.crossover;
    ComputeStageResponse(column, FilterHighPass, x.highPassFreq, x.highPassType, 0, 0, true);
    ComputeStageResponse(column, FilterLowPass, x.lowPassFreq, x.lowPassType, 0, 0, true);
    const int bands = output.bandsInUse < OutputResponseParams::kMaxBands ? output.bandsInUse
                                                                          : OutputResponseParams::kMaxBands;
    for (int b = 0; b < bands; ++b) {
        const PeqBandParams& band = output.peq[b];
        ComputeStageResponse(column, band.type, band.freq, band.width, band.gain, band.bypass, true);
    }
}

void ResponseTable::UpdateEditedOutput(const OutputResponseParams& output) {
    const CrossoverParams& x = output.crossover;
    for (int c = 0; c < kEditedColumns; ++c) {
        if (states_[c] != ColumnState::Dirty) continue;
        if (c == kColumnHighPass) {
            ComputeStageResponse(c, FilterHighPass, x.highPassFreq, x.highPassType, 0, 0, false);
        } else if (c == kColumnLowPass) {
            ComputeStageResponse(c, FilterLowPass, x.lowPassFreq, x.lowPassType, 0, 0, false);
        } else {
            const int b = c - kColumnFirstBand;
            if (b >= OutputResponseParams::kMaxBands) continue;
            const PeqBandParams& band = output.peq[b];
            ComputeStageResponse(c, band.type, band.freq, band.width, band.gain, band.bypass, false);
        }
    }
}

void ResponseTable::UpdateOtherOutput(int k, const CrossoverParams& crossover) {
    if (k < 0 || k >= kOtherOutputs) return;
    const int column = kColumnFirstOtherOutput + k;
    if (states_[column] == ColumnState::Dirty) ComputeCrossover(column, crossover);
}

ResponseTable& TheResponseTable() {
    static ResponseTable table;
    return table;
}

void ComputeStageResponse(int column, int filterType, int freqIndex, int width, int gain, int bypass,
                          bool accumulate) {
    TheResponseTable().ComputeStageResponse(column, filterType, freqIndex, width, gain, bypass, accumulate);
}

void EvaluateSection(int column, double b2, double b1, double b0, double a2, double a1, double a0, double fc) {
    TheResponseTable().EvaluateSection(column, b2, b1, b0, a2, a1, a0, fc);
}

float SumOutputResponse(int point) { return TheResponseTable().SumOutputResponse(point); }
