#include "dsp/peq_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double kLog2BaseHz = -2.9657842846620870; // log2(1 / 7.8125) = -log2(7.8125)
constexpr double kNoGainDb = 0.0;

// What one band kind may do under the options, in indices.
struct KindLimits {
    int type = FilterPeq;
    ParameterRange freq;  // frequency index
    ParameterRange gain;  // tenths of a dB
    ParameterRange width; // width index
};

// A band while it is fitted: its kind and its continuous settings.
struct FitBand {
    int slot = 0;    // band number 0..7 of the output
    int kind = 0;    // index into the problem's kinds
    double lf = 0.0; // log2 of the frequency in Hz
    double g = 0.0;  // gain in dB
    double lq = 0.0; // log2 of Q
};

// A band on the unit's steps.
struct StepBand {
    int kind = 0;
    int freq = 0, width = 0, gain = 0;
};

using Points = std::vector<double>;

double FreqIndexOfLog2(double lf) { return 36.0 * (lf + kLog2BaseHz); }
double Log2OfFreqIndex(double n) { return n / 36.0 - kLog2BaseHz; }
// Q = 0.25 * 2^((108 - w) / 12).
double WidthOfLog2Q(double lq) { return 108.0 - 12.0 * (lq + 2.0); }
double Log2QOfWidth(double w) { return (108.0 - w) / 12.0 - 2.0; }

int RoundClamp(double x, const ParameterRange& r) { return r.Clamp(static_cast<int>(std::lround(x))); }

class Problem {
public:
    Problem(const GridDb& baseMinusTarget, int first, int last, const PeqFitOptions& options);

    int Size() const { return m_n; }
    const std::vector<KindLimits>& Kinds() const { return m_kinds; }

    // The realised response in dB of one band over the scored points.
    void BandDb(int type, double hz, double gainDb, double q, Points& out) const;
    void BandDb(const FitBand& b, Points& out) const
    {
        BandDb(m_kinds[static_cast<std::size_t>(b.kind)].type, std::exp2(b.lf), b.g, std::exp2(b.lq), out);
    }
    void BandDb(const StepBand& b, Points& out) const;

    // Mean-removed sum of squares of base + the given band responses.
    double Cost(const Points& error) const;
    const Points& Base() const { return m_base; }

    // Continuous bounds of a band kind.
    void Clamp(FitBand& b) const;

    // The best single band for the error left by everything else.
    FitBand BestSingle(const Points& error, int slot) const;

private:
    struct Shape {
        int kind, freq, width;
        std::vector<float> perDb; // response per dB of gain, mean removed
        double norm;              // sum of squares of perDb
    };
    void BuildShapes();

    int m_first, m_n;
    Points m_base;
    std::vector<KindLimits> m_kinds;
    std::vector<Shape> m_shapes;
};

ParameterRange WidthLimits(int type, const PeqFitOptions& o)
{
    const ParameterRange kind = GetParameterRange(ParamWidth, type);
    // Lowest width index whose Q is at most maxQ, highest whose Q is at least minQ.
    const int lo = static_cast<int>(std::ceil(WidthOfLog2Q(std::log2(std::max(o.maxQ, 1e-3))) - 1e-9));
    const int hi = static_cast<int>(std::floor(WidthOfLog2Q(std::log2(std::max(o.minQ, 1e-3))) + 1e-9));
    ParameterRange r{std::max(kind.min, lo), std::min(kind.max, hi)};
    if (r.min > r.max) // the Q limits miss the kind's range: its nearest end
        r.min = r.max = (lo > kind.max) ? kind.max : kind.min;
    return r;
}

Problem::Problem(const GridDb& baseMinusTarget, int first, int last, const PeqFitOptions& o)
    : m_first(first), m_n(last - first + 1), m_base(static_cast<std::size_t>(m_n))
{
    for (int i = 0; i < m_n; ++i)
        m_base[static_cast<std::size_t>(i)] = baseMinusTarget[static_cast<std::size_t>(first + i)];
    const int idxFrom = static_cast<int>(std::lround(FreqIndexOfLog2(std::log2(o.fromHz))));
    const int idxTo = static_cast<int>(std::lround(FreqIndexOfLog2(std::log2(o.toHz))));
    const int maxBoost = static_cast<int>(std::floor(o.maxBoostDb * 10.0 + 1e-9));
    for (const auto& [allowed, type] : {std::pair{o.allowPeak, FilterPeq}, std::pair{o.allowLowShelf, FilterLowShelf},
                                        std::pair{o.allowHighShelf, FilterHighShelf}}) {
        if (!allowed)
            continue;
        KindLimits k;
        k.type = type;
        const ParameterRange f = GetParameterRange(ParamFrequency, type);
        // Bands act within an octave beyond the range at most; further out
        // they would only tilt the scored points.
        k.freq = {std::max(f.min, idxFrom - 36), std::min(f.max, idxTo + 36)};
        if (k.freq.min > k.freq.max)
            continue;
        const ParameterRange g = GetParameterRange(ParamPeqGain, type);
        k.gain = {g.min, std::max(0, std::min(g.max, maxBoost))};
        k.width = WidthLimits(type, o);
        m_kinds.push_back(k);
    }
    BuildShapes();
}

// The continuous search uses the 96 kHz sections with their exact
// coefficients: at low corners a 1e-4 octave step moves a pole by less than
// one step of the unit's coefficient words, and derivatives of the realised
// sections would be noise. Everything on the unit's steps, and the score,
// uses the realised sections.
void Problem::BandDb(int type, double hz, double gainDb, double q, Points& out) const
{
    const UnitSection s = BandSection(gainDb, hz, q, type, false);
    GridValuesDb db;
    CascadeMagnitudeDb(std::span<const UnitSection>(&s, 1), db);
    out.assign(db.begin() + m_first, db.begin() + m_first + m_n);
}

void Problem::BandDb(const StepBand& b, Points& out) const
{
    const KindLimits& k = m_kinds[static_cast<std::size_t>(b.kind)];
    const UnitSection s = RealiseSection(PeqBandSection(b.freq, b.gain, b.width, k.type, 0));
    GridValuesDb db;
    CascadeMagnitudeDb(std::span<const UnitSection>(&s, 1), db);
    out.assign(db.begin() + m_first, db.begin() + m_first + m_n);
}

double Problem::Cost(const Points& error) const
{
    double sum = 0.0;
    for (double e : error)
        sum += e;
    const double mean = sum / m_n;
    double sq = 0.0;
    for (double e : error)
        sq += (e - mean) * (e - mean);
    return sq;
}

void Problem::Clamp(FitBand& b) const
{
    const KindLimits& k = m_kinds[static_cast<std::size_t>(b.kind)];
    b.lf = std::clamp(b.lf, Log2OfFreqIndex(k.freq.min), Log2OfFreqIndex(k.freq.max));
    b.g = std::clamp(b.g, k.gain.min / 10.0, k.gain.max / 10.0);
    b.lq = std::clamp(b.lq, Log2QOfWidth(k.width.max), Log2QOfWidth(k.width.min));
}

// Candidate shapes on a lattice of 1/12 octave and half-octave steps of Q,
// each evaluated at a gain of 6 dB and taken per dB: a peaking or shelving
// band's dB response is close to proportional to its gain, and exactly odd
// in it (a cut mirrors a boost), which is all the greedy stage needs.
void Problem::BuildShapes()
{
    constexpr int kFreqStride = 3;
    constexpr int kWidthStride = 6;
    constexpr double kShapeGainDb = 6.0;
    Points db;
    for (std::size_t kind = 0; kind < m_kinds.size(); ++kind) {
        const KindLimits& k = m_kinds[kind];
        for (int f = k.freq.min; f <= k.freq.max; f += kFreqStride) {
            for (int w = k.width.min;; w = std::min(w + kWidthStride, k.width.max)) {
                BandDb(k.type, FreqIndexToHz(f), kShapeGainDb, WidthToQ(w), db);
                Shape s{static_cast<int>(kind), f, w, std::vector<float>(db.size()), 0.0};
                double mean = 0.0;
                for (double v : db)
                    mean += v;
                mean /= m_n;
                for (std::size_t i = 0; i < db.size(); ++i) {
                    const double v = (db[i] - mean) / kShapeGainDb;
                    s.perDb[i] = static_cast<float>(v);
                    s.norm += v * v;
                }
                if (s.norm > 1e-9)
                    m_shapes.push_back(std::move(s));
                if (w == k.width.max)
                    break;
            }
        }
    }
}

FitBand Problem::BestSingle(const Points& error, int slot) const
{
    // The error is what the band must take away: its least-squares gain
    // against each shape is -<e, s> / <s, s> (the mean of e drops out, the
    // shapes being mean-free).
    FitBand best{slot, 0, Log2OfFreqIndex(kFreqIndex1kHz), kNoGainDb, 0.0};
    double bestGain = 0.0;
    for (const Shape& s : m_shapes) {
        double dot = 0.0;
        for (std::size_t i = 0; i < error.size(); ++i)
            dot += error[i] * static_cast<double>(s.perDb[i]);
        const KindLimits& k = m_kinds[static_cast<std::size_t>(s.kind)];
        const double g = std::clamp(-dot / s.norm, k.gain.min / 10.0, k.gain.max / 10.0);
        const double gain = -2.0 * g * dot - g * g * s.norm; // drop of the sum of squares
        if (gain > bestGain) {
            bestGain = gain;
            best = {slot, s.kind, Log2OfFreqIndex(s.freq), g, Log2QOfWidth(s.width)};
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// The fit itself

// error = base + the responses of every band.
void TotalError(const Problem& p, const std::vector<FitBand>& bands, Points& error)
{
    error = p.Base();
    Points db;
    for (const FitBand& b : bands) {
        p.BandDb(b, db);
        for (std::size_t i = 0; i < error.size(); ++i)
            error[i] += db[i];
    }
}

// Solves A x = y for a small symmetric positive definite A (Cholesky);
// false when A is not positive definite.
bool SolveSymmetric(std::vector<double> a, std::vector<double>& x, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0.0))
            return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (std::size_t i = j + 1; i < n; ++i) {
            double v = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                v -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = v / d;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        double v = x[i];
        for (std::size_t k = 0; k < i; ++k)
            v -= a[i * n + k] * x[k];
        x[i] = v / a[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        double v = x[i];
        for (std::size_t k = i + 1; k < n; ++k)
            v -= a[k * n + i] * x[k];
        x[i] = v / a[i * n + i];
    }
    return true;
}

double& Param(FitBand& b, std::size_t p) { return p == 0 ? b.lf : (p == 1 ? b.g : b.lq); }

// Mean-removed columns: the free level offset takes the mean of every change.
void RemoveMean(Points& v)
{
    double mean = 0.0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    for (double& x : v)
        x -= mean;
}

// Damped Gauss-Newton (Levenberg-Marquardt) over every band's log
// frequency, gain and log Q, with the Jacobian by forward differences of
// the realised band responses; each step is projected into the bounds.
void Refine(const Problem& p, std::vector<FitBand>& bands, int iterations)
{
    const std::size_t m = bands.size() * 3;
    const std::size_t n = static_cast<std::size_t>(p.Size());
    constexpr double kSteps[3] = {1e-4, 1e-3, 1e-4};
    Points error, db, moved;
    TotalError(p, bands, error);
    double cost = p.Cost(error);
    double lambda = 1e-3;
    std::vector<Points> jac(m, Points(n));
    for (int it = 0; it < iterations; ++it) {
        Points centred = error;
        RemoveMean(centred);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            p.BandDb(bands[b], db);
            for (std::size_t q = 0; q < 3; ++q) {
                FitBand t = bands[b];
                Param(t, q) += kSteps[q];
                p.BandDb(t, moved);
                Points& col = jac[b * 3 + q];
                for (std::size_t i = 0; i < n; ++i)
                    col[i] = (moved[i] - db[i]) / kSteps[q];
                RemoveMean(col);
            }
        }
        std::vector<double> jtj(m * m), jte(m);
        for (std::size_t a = 0; a < m; ++a) {
            for (std::size_t c = a; c < m; ++c) {
                double s = 0.0;
                for (std::size_t i = 0; i < n; ++i)
                    s += jac[a][i] * jac[c][i];
                jtj[a * m + c] = jtj[c * m + a] = s;
            }
            double s = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                s += jac[a][i] * centred[i];
            jte[a] = -s;
        }
        bool improved = false;
        for (int tries = 0; tries < 8 && !improved; ++tries) {
            std::vector<double> damped = jtj;
            for (std::size_t a = 0; a < m; ++a)
                damped[a * m + a] += lambda * jtj[a * m + a] + 1e-9;
            std::vector<double> step = jte;
            if (!SolveSymmetric(damped, step, m)) {
                lambda *= 10.0;
                continue;
            }
            std::vector<FitBand> trial = bands;
            for (std::size_t b = 0; b < trial.size(); ++b) {
                for (std::size_t q = 0; q < 3; ++q)
                    Param(trial[b], q) += step[b * 3 + q];
                p.Clamp(trial[b]);
            }
            Points trialError;
            TotalError(p, trial, trialError);
            const double trialCost = p.Cost(trialError);
            if (trialCost < cost) {
                improved = cost - trialCost > 1e-10 * cost;
                bands = std::move(trial);
                error = std::move(trialError);
                cost = trialCost;
                lambda = std::max(lambda / 3.0, 1e-7);
                if (!improved)
                    return;
            } else {
                lambda *= 4.0;
            }
        }
        if (!improved)
            return;
    }
}

StepBand OnSteps(const Problem& p, const FitBand& b)
{
    const KindLimits& k = p.Kinds()[static_cast<std::size_t>(b.kind)];
    return {b.kind, RoundClamp(FreqIndexOfLog2(b.lf), k.freq), RoundClamp(WidthOfLog2Q(b.lq), k.width),
            RoundClamp(b.g * 10.0, k.gain)};
}

// Single steps of every index of every band (and of frequency or width
// together with the gain, which often move together), first improvement
// taken, until no step lowers the error.
void DescendSteps(const Problem& p, std::vector<StepBand>& bands)
{
    const std::size_t n = static_cast<std::size_t>(p.Size());
    std::vector<Points> db(bands.size());
    Points error = p.Base();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        p.BandDb(bands[b], db[b]);
        for (std::size_t i = 0; i < n; ++i)
            error[i] += db[b][i];
    }
    double cost = p.Cost(error);
    Points trial(n), trialDb;
    constexpr int kMaxPasses = 200;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool improved = false;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const KindLimits& k = p.Kinds()[static_cast<std::size_t>(bands[b].kind)];
            for (int df = -1; df <= 1; ++df) {
                for (int dw = -1; dw <= 1; ++dw) {
                    for (int dg = -3; dg <= 3; ++dg) {
                        if (df == 0 && dw == 0 && dg == 0)
                            continue;
                        StepBand t = bands[b];
                        t.freq += df;
                        t.width += dw;
                        t.gain += dg;
                        if (!k.freq.Contains(t.freq) || !k.width.Contains(t.width) || !k.gain.Contains(t.gain))
                            continue;
                        p.BandDb(t, trialDb);
                        for (std::size_t i = 0; i < n; ++i)
                            trial[i] = error[i] - db[b][i] + trialDb[i];
                        const double c = p.Cost(trial);
                        if (c < cost - 1e-12) {
                            cost = c;
                            bands[b] = t;
                            error.swap(trial);
                            trial.resize(n);
                            db[b] = trialDb;
                            improved = true;
                        }
                    }
                }
            }
        }
        if (!improved)
            break;
    }
}

std::vector<FitBand> FitContinuous(const Problem& p, const std::vector<int>& slots)
{
    std::vector<FitBand> bands;
    Points error = p.Base();
    Points db;
    // 1. Greedy: each band takes the shape that removes most of what is left.
    // After each new band, the bands so far are refined together before
    // the next is chosen (an orthogonal matching pursuit): later bands see
    // what the earlier ones really leave.
    for (int slot : slots) {
        bands.push_back(p.BestSingle(error, slot));
        Refine(p, bands, 20);
        TotalError(p, bands, error);
    }
    // 2. All bands together.
    Refine(p, bands, 60);
    // Joint refinement can leave a band stuck where it helps little: each
    // band in turn is chosen afresh for what the others leave, and the
    // whole set refined again; kept only when it lowers the error.
    TotalError(p, bands, error);
    double cost = p.Cost(error);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        std::vector<FitBand> trial = bands;
        trial[b].g = kNoGainDb;
        Points rest;
        TotalError(p, trial, rest);
        trial[b] = p.BestSingle(rest, bands[b].slot);
        Refine(p, trial, 40);
        TotalError(p, trial, rest);
        const double c = p.Cost(rest);
        if (c < cost) {
            cost = c;
            bands = std::move(trial);
        }
    }
    return bands;
}

void ApplyBands(const Problem& p, const std::vector<int>& slots, const std::vector<StepBand>& steps,
                std::array<PeqBandParams, kUnitBands>& out)
{
    for (std::size_t i = 0; i < slots.size(); ++i) {
        PeqBandParams& band = out[static_cast<std::size_t>(slots[i])];
        const StepBand& s = steps[i];
        band.type = p.Kinds()[static_cast<std::size_t>(s.kind)].type;
        band.freq = s.freq;
        band.width = s.width;
        band.gain = s.gain;
        band.bypass = 0;
    }
}

GridDb WithGainDb(const OutputPathParams& output)
{
    OutputPathParams shape = output;
    shape.mute = 0;
    shape.invert = 0;
    const double gainDb = 20.0 * std::log10(std::fabs(RealisedOutputGain(shape)));
    const OutputSections realised = RealiseSections(DesignOutputSections(output.filters));
    GridDb db;
    CascadeMagnitudeDb(realised, db);
    for (float& v : db)
        v = static_cast<float>(v + gainDb);
    return db;
}

} // namespace

void PredictedResponse(const OutputPathParams& output, const GridCurve& measured, GridDb& predicted)
{
    const GridDb chain = WithGainDb(output);
    for (std::size_t i = 0; i < predicted.size(); ++i)
        predicted[i] = measured.db[i] + chain[i];
}

double RmsErrorDb(const GridDb& predicted, const GridCurve& target, int first, int last, double* offsetDb)
{
    if (first > last)
        return 0.0;
    double sum = 0.0;
    for (int i = first; i <= last; ++i)
        sum += predicted[static_cast<std::size_t>(i)] - target.db[static_cast<std::size_t>(i)];
    const double mean = sum / (last - first + 1);
    double sq = 0.0;
    for (int i = first; i <= last; ++i) {
        const double e = predicted[static_cast<std::size_t>(i)] - target.db[static_cast<std::size_t>(i)] - mean;
        sq += e * e;
    }
    if (offsetDb)
        *offsetDb = mean;
    return std::sqrt(sq / (last - first + 1));
}

void ScoredPoints(double fromHz, double toHz, int& first, int& last)
{
    const ResponseGrid& grid = TheResponseGrid();
    first = 0;
    last = -1;
    // A tolerance of a thousandth of a step, so that 20 Hz asked as a grid
    // frequency printed to a few digits still takes that point.
    const double slack = std::exp2(1.0 / 36000.0);
    for (int i = 0; i < kGridPoints; ++i) {
        const double f = grid.hz[static_cast<std::size_t>(i)];
        if (f * slack < fromHz || f > toHz * slack)
            continue;
        if (last < first)
            first = i;
        last = i;
    }
}

void DefaultFitRange(const CrossoverParams& crossover, double& fromHz, double& toHz)
{
    fromHz = 20.0;
    toHz = 20000.0;
    const ParameterRange hp = GetParameterRange(ParamFrequency, FilterHighPass);
    const ParameterRange lp = GetParameterRange(ParamFrequency, FilterLowPass);
    if (crossover.highPassFreq > hp.min)
        fromHz = std::clamp(FreqIndexToHz(crossover.highPassFreq), 20.0, 20000.0);
    if (crossover.lowPassFreq < lp.max)
        toHz = std::clamp(FreqIndexToHz(crossover.lowPassFreq), 20.0, 20000.0);
    if (fromHz >= toHz) { // crossed corners: no pass band; take the whole audio band
        fromHz = 20.0;
        toHz = 20000.0;
    }
}

std::array<bool, kUnitBands> DefaultBandsToChange(const OutputResponseParams& filters)
{
    std::array<bool, kUnitBands> change{};
    for (int b = 0; b < kUnitBands; ++b)
        change[static_cast<std::size_t>(b)] =
            b < filters.bandsInUse && filters.peq[static_cast<std::size_t>(b)].bypass == 0;
    return change;
}

PeqFitResult FitPeq(const OutputPathParams& output, const GridCurve& measured, const GridCurve& target,
                    const PeqFitOptions& options)
{
    PeqFitResult result;
    std::copy_n(output.filters.peq.begin(), kUnitBands, result.bands.begin());
    if (!(options.fromHz > 0.0) || !(options.toHz > options.fromHz)) {
        result.status = PeqFitStatus::NoRange;
        return result;
    }
    int first, last;
    ScoredPoints(options.fromHz, options.toHz, first, last);
    if (first > last) {
        result.status = PeqFitStatus::NoRange;
        return result;
    }
    result.firstPoint = first;
    result.lastPoint = last;
    if (!measured.Covers(first) || !measured.Covers(last) || !target.Covers(first) || !target.Covers(last)) {
        result.status = PeqFitStatus::RangeNotCovered;
        return result;
    }
    GridDb predicted;
    PredictedResponse(output, measured, predicted);
    result.rmsBeforeDb = RmsErrorDb(predicted, target, first, last, &result.offsetDb);

    // What stays: the output with the bands to change made flat.
    std::vector<int> slots;
    OutputPathParams fixed = output;
    for (int b = 0; b < kUnitBands; ++b) {
        if (!options.mayChange[static_cast<std::size_t>(b)])
            continue;
        slots.push_back(b);
        fixed.filters.peq[static_cast<std::size_t>(b)].bypass = 1;
    }
    GridDb base;
    PredictedResponse(fixed, measured, base);
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] -= target.db[i];
    const Problem problem(base, first, last, options);
    if (slots.empty() || problem.Kinds().empty()) {
        result.status = PeqFitStatus::NothingToChange;
        result.rmsAfterDb = result.rmsBeforeDb;
        return result;
    }

    const std::vector<FitBand> continuous = FitContinuous(problem, slots);
    std::vector<StepBand> steps;
    for (const FitBand& b : continuous)
        steps.push_back(OnSteps(problem, b));
    DescendSteps(problem, steps);
    ApplyBands(problem, slots, steps, result.bands);

    // The score of the result, from the whole chain as the unit runs it.
    OutputPathParams after = output;
    std::copy(result.bands.begin(), result.bands.end(), after.filters.peq.begin());
    PredictedResponse(after, measured, predicted);
    result.rmsAfterDb = RmsErrorDb(predicted, target, first, last, &result.offsetDb);
    return result;
}
