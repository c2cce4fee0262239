#include "dsp/response.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/crossover.h"
#include "dsp/response_grid.h"

namespace {

// A column's response as the products of |N|^2 and |D|^2 of its sections,
// turned into dB once per point. A stage has at most four sections with
// |s| below 10^4 on the grid, so neither product can overflow.
struct PowerColumn {
    std::array<double, ResponseTable::kPoints> num;
    std::array<double, ResponseTable::kPoints> den;
};

// The point loop of MultiplySection over distinct arrays (restrict
// parameters), so that it compiles to packed arithmetic.
void MultiplySectionPoints(double* __restrict num, double* __restrict den, const double* __restrict hz, double b2,
                           double b1, double b0, double a2, double a1, double a0, double invFc)
{
    for (std::size_t i = 0; i < ResponseTable::kPoints; ++i) {
        // s = j w, so s^2 = -w^2: the polynomials split into real and imaginary parts.
        const double w = hz[i] * invFc;
        const double w2 = w * w;
        const double nr = b0 - b2 * w2;
        const double ni = b1 * w;
        const double dr = a0 - a2 * w2;
        const double di = a1 * w;
        num[i] *= nr * nr + ni * ni;
        den[i] *= dr * dr + di * di;
    }
}

// Multiplies |N(j f / fc)|^2 and |D(j f / fc)|^2 of one analog section into every point.
void MultiplySection(PowerColumn& power, double b2, double b1, double b0, double a2, double a1, double a0, double fc)
{
    MultiplySectionPoints(power.num.data(), power.den.data(), TheResponseGrid().hz.data(), b2, b1, b0, a2, a1, a0,
                          1.0 / fc);
}

// Multiplies the response of one stage into power; false when the stage
// contributes nothing (see ComputeStageResponse).
bool MultiplyStage(PowerColumn& power, int filterType, int freqIndex, int width, int gain, int bypass)
{
    const double fc = FreqIndexToHz(freqIndex);
    const int signedGain = static_cast<std::int16_t>(gain);
    const double gainDb = signedGain * 0.1;
    const double q = WidthToQ(width);

    // Stages that are switched off or flat add nothing.
    const bool hasGain = filterType >= FilterPeq && filterType <= FilterHighShelf;
    if (hasGain && signedGain == 0)
        return false;
    if (filterType == FilterHighPass || filterType == FilterLowPass) {
        const ParameterRange freqRange = GetParameterRange(ParamFrequency, filterType);
        const ParameterRange slopeRange = GetParameterRange(ParamWidth, filterType);
        // A high-pass at its lowest and a low-pass at its highest index stand
        // for "no filter" (below 10 Hz, above 32 kHz).
        if (filterType == FilterHighPass && freqIndex <= freqRange.min)
            return false;
        if (filterType == FilterLowPass && freqIndex >= freqRange.max)
            return false;
        if (width > slopeRange.max)
            return false;
    }
    if (bypass != 0)
        return false;

    // Peaking and shelving prototypes of the RBJ audio-EQ cookbook; A is the
    // square root of the linear gain.
    const double a = std::pow(10.0, gainDb * 0.025);
    const double sqrtA = std::sqrt(a);
    // Transmission zero one octave above (low-pass) or below (high-pass) fc.
    const double ellipticDamping = std::sqrt(1.155);

    switch (filterType) {
    case FilterPeq: MultiplySection(power, 1, a / q, 1, 1, 1 / (a * q), 1, fc); break;
    case FilterLowShelf: MultiplySection(power, a, a * sqrtA / q, a * a, a, sqrtA / q, 1, fc); break;
    case FilterHighShelf: MultiplySection(power, a * a, a * sqrtA / q, a, 1, sqrtA / q, a, fc); break;
    case FilterAllPass: MultiplySection(power, 1, -1 / q, 1, 1, 1 / q, 1, fc); break;
    case FilterBandPass: MultiplySection(power, 0, 1 / q, 0, 1, 1 / q, 1, fc); break;
    case FilterNotch: MultiplySection(power, 1, 0, 1, 1, 1 / q, 1, fc); break;
    // First-order all-pass: flat; its phase angle does not enter the magnitude.
    case FilterPhase: MultiplySection(power, 0, -1, 1, 0, 1, 1, fc); break;
    case FilterVariQLowPass: MultiplySection(power, 0, 0, 1, 1, 1 / q, 1, fc); break;
    case FilterVariQHighPass: MultiplySection(power, 1, 0, 0, 1, 1 / q, 1, fc); break;
    case FilterEllipticLowPass: MultiplySection(power, 0.25, 0, 1, 1, ellipticDamping, 1, fc); break;
    case FilterEllipticHighPass: MultiplySection(power, 1, 0, 0.25, 1, ellipticDamping, 1, fc); break;
    case FilterHighPass:
    case FilterLowPass: {
        if (width < 0)
            return false;
        const bool lowPass = filterType == FilterLowPass;
        for (const SlopeSection& sec : SlopePrototypes()[static_cast<std::size_t>(width)]) {
            const double sectionFc = fc * (lowPass ? sec.k : sec.invK);
            if (sec.order == 2) {
                if (lowPass)
                    MultiplySection(power, 0, 0, 1, 1, sec.damping, 1, sectionFc);
                else
                    MultiplySection(power, 1, 0, 0, 1, sec.damping, 1, sectionFc);
            } else {
                if (lowPass)
                    MultiplySection(power, 0, 0, 1, 0, 1, 1, sectionFc);
                else
                    MultiplySection(power, 0, 1, 0, 0, 1, 1, sectionFc);
            }
        }
        break;
    }
    default: return false; // unknown types add nothing
    }
    return true;
}

// Adds power (in dB) onto the cells.
void AddPowerDb(std::array<float, ResponseTable::kPoints>& cells, const PowerColumn& power)
{
    std::array<double, ResponseTable::kPoints> db;
    PowerRatiosToDb(power.num.data(), power.den.data(), db.data());
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<float>(cells[i] + db[i]);
}

PowerColumn FlatPower()
{
    PowerColumn p;
    p.num.fill(1.0);
    p.den.fill(1.0);
    return p;
}

// Folds a finished stage into a total: the ratio per point, so that a
// total of many stages cannot overflow.
void MultiplyRatio(PowerColumn& total, const PowerColumn& stage)
{
    for (std::size_t i = 0; i < total.num.size(); ++i)
        total.num[i] *= stage.num[i] / stage.den[i];
}

// The two crossover stages: eight sections at most, still far from overflow.
PowerColumn CrossoverPower(const CrossoverParams& x)
{
    PowerColumn power = FlatPower();
    MultiplyStage(power, FilterHighPass, x.highPassFreq, x.highPassType, 0, 0);
    MultiplyStage(power, FilterLowPass, x.lowPassFreq, x.lowPassType, 0, 0);
    return power;
}

PowerColumn OutputPower(const OutputResponseParams& output)
{
    PowerColumn total = FlatPower();
    MultiplyRatio(total, CrossoverPower(output.crossover));
    const int bands =
        output.bandsInUse < OutputResponseParams::kMaxBands ? output.bandsInUse : OutputResponseParams::kMaxBands;
    for (int b = 0; b < bands; ++b) {
        const PeqBandParams& band = output.peq[static_cast<std::size_t>(b)];
        PowerColumn stage = FlatPower();
        if (MultiplyStage(stage, band.type, band.freq, band.width, band.gain, band.bypass))
            MultiplyRatio(total, stage);
    }
    return total;
}

} // namespace

ResponseTable::ResponseTable() { Reset(); }

void ResponseTable::Reset()
{
    for (auto& column : m_cells)
        column.fill(0.0f);
    m_states.fill(ColumnState::Valid);
}

ResponseTable::ColumnCopy ResponseTable::SaveColumn(int column) const
{
    ColumnCopy copy;
    if (!ValidColumn(column))
        return copy;
    copy.cells = m_cells[column];
    copy.state = m_states[column];
    return copy;
}

void ResponseTable::RestoreColumn(int column, const ColumnCopy& copy)
{
    if (!ValidColumn(column))
        return;
    m_cells[column] = copy.cells;
    m_states[column] = copy.state;
}

double ResponseTable::PointFrequency(int point)
{
    if (point < 0 || point >= kPoints)
        return FreqIndexToHz(point + kFirstFreqIndex);
    return TheResponseGrid().hz[static_cast<std::size_t>(point)];
}

float ResponseTable::Cell(int column, int point) const
{
    if (!ValidColumn(column) || point < 0 || point >= kPoints)
        return 0.0f;
    return m_cells[column][point];
}

const float* ResponseTable::Column(int column) const { return ValidColumn(column) ? m_cells[column].data() : nullptr; }

ColumnState ResponseTable::State(int column) const
{
    return ValidColumn(column) ? m_states[column] : ColumnState::Inactive;
}

void ResponseTable::SetState(int column, ColumnState state)
{
    if (ValidColumn(column))
        m_states[column] = state;
}

void ResponseTable::SetAllStates(ColumnState state) { m_states.fill(state); }

void ResponseTable::EvaluateSection(int column, double b2, double b1, double b0, double a2, double a1, double a0,
                                    double fc)
{
    if (!ValidColumn(column))
        return;
    PowerColumn power = FlatPower();
    MultiplySection(power, b2, b1, b0, a2, a1, a0, fc);
    AddPowerDb(m_cells[column], power);
}

void ResponseTable::ComputeStageResponse(int column, int filterType, int freqIndex, int width, int gain, int bypass,
                                         bool accumulate)
{
    if (!ValidColumn(column))
        return;
    m_states[column] = ColumnState::Valid;
    if (!accumulate)
        m_cells[column].fill(0.0f);
    PowerColumn power = FlatPower();
    if (MultiplyStage(power, filterType, freqIndex, width, gain, bypass))
        AddPowerDb(m_cells[column], power);
}

float ResponseTable::SumOutputResponse(int point) const
{
    if (point < 0 || point >= kPoints)
        return 0.0f;
    float sum = 0.0f;
    for (int c = 0; c < kEditedColumns; ++c)
        if (m_states[c] == ColumnState::Valid)
            sum += m_cells[c][point];
    return sum;
}

void ResponseTable::SumOutputResponse(std::array<float, kPoints>& total) const
{
    total.fill(0.0f);
    for (std::size_t c = 0; c < kEditedColumns; ++c) {
        if (m_states[c] != ColumnState::Valid)
            continue;
        const auto& cells = m_cells[c];
        for (std::size_t i = 0; i < total.size(); ++i)
            total[i] += cells[i];
    }
}

void ResponseTable::ComputeCrossover(int column, const CrossoverParams& crossover)
{
    if (!ValidColumn(column))
        return;
    m_states[column] = ColumnState::Valid;
    m_cells[column].fill(0.0f);
    AddPowerDb(m_cells[column], CrossoverPower(crossover));
}

void ResponseTable::ComputeOutputTotal(int column, const OutputResponseParams& output)
{
    if (!ValidColumn(column))
        return;
    m_states[column] = ColumnState::Valid;
    m_cells[column].fill(0.0f);
    AddPowerDb(m_cells[column], OutputPower(output));
}

void ResponseTable::UpdateEditedOutput(const OutputResponseParams& output)
{
    const CrossoverParams& x = output.crossover;
    for (int c = 0; c < kEditedColumns; ++c) {
        if (m_states[c] != ColumnState::Dirty)
            continue;
        if (c == kColumnHighPass) {
            ComputeStageResponse(c, FilterHighPass, x.highPassFreq, x.highPassType, 0, 0, false);
        } else if (c == kColumnLowPass) {
            ComputeStageResponse(c, FilterLowPass, x.lowPassFreq, x.lowPassType, 0, 0, false);
        } else {
            const int b = c - kColumnFirstBand;
            if (b >= OutputResponseParams::kMaxBands)
                continue;
            const PeqBandParams& band = output.peq[b];
            ComputeStageResponse(c, band.type, band.freq, band.width, band.gain, band.bypass, false);
        }
    }
}

void ResponseTable::UpdateOtherOutput(int k, const CrossoverParams& crossover)
{
    if (k < 0 || k >= kOtherOutputs)
        return;
    const int column = kColumnFirstOtherOutput + k;
    if (m_states[column] == ColumnState::Dirty)
        ComputeCrossover(column, crossover);
}

void AnalogOutputDb(const OutputResponseParams& output, std::array<float, ResponseTable::kPoints>& db)
{
    db.fill(0.0f);
    AddPowerDb(db, OutputPower(output));
}
