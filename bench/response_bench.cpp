// Cost of bringing the response table up to date: one dragged PEQ band (one
// column plus the re-sum the graph reads), and a whole output as the page
// computes it when it opens (both crossover stages, 8 bands, the sum); and
// of the realised responses of an output (the unit's rounded sections, its
// phase and group delay) and of the sum of both outputs.
#include <benchmark/benchmark.h>

#include <memory>

#include "dsp/realised_response.h"
#include "dsp/response.h"

namespace {

// Any column holds a whole output's total; these cases use column 10.
constexpr int kTotalColumn = 10;

OutputResponseParams TypicalOutput()
{
    OutputResponseParams out;
    out.crossover = {60, SlopeLinkRiley24, 380, SlopeButterworth48};
    out.bandsInUse = 8;
    const int types[8] = {FilterPeq, FilterLowShelf,  FilterPeq,      FilterNotch,
                          FilterPeq, FilterHighShelf, FilterBandPass, FilterPeq};
    for (int b = 0; b < 8; ++b)
        out.peq[b] = {80 + 40 * b, (b % 2 ? -60 : 45), 65, 0, types[b]};
    out.peq[1].width = 90;
    out.peq[5].width = 90;
    return out;
}

float SumAll(const ResponseTable& t)
{
    float acc = 0.0f;
    for (int p = 0; p < ResponseTable::kPoints; ++p)
        acc += t.SumOutputResponse(p);
    return acc;
}

void BM_DragOnePeqBand(benchmark::State& state)
{
    auto t = std::make_unique<ResponseTable>();
    OutputResponseParams out = TypicalOutput();
    for (int c = 0; c < 2 + out.bandsInUse; ++c)
        t->SetState(c, ColumnState::Dirty);
    t->UpdateEditedOutput(out);
    int step = 0;
    for (auto _ : state) {
        out.peq[2].gain = (step++ % 60) - 30; // a gain drag: the value changes every move
        t->SetState(4, ColumnState::Dirty);
        t->UpdateEditedOutput(out);
        benchmark::DoNotOptimize(SumAll(*t));
    }
}
BENCHMARK(BM_DragOnePeqBand);

void BM_OnePeqColumnOnly(benchmark::State& state)
{
    auto t = std::make_unique<ResponseTable>();
    for (auto _ : state) {
        t->ComputeStageResponse(2, FilterPeq, 252, 65, 60, 0, false);
        benchmark::DoNotOptimize(t->Column(2));
    }
}
BENCHMARK(BM_OnePeqColumnOnly);

void BM_WholeOutput(benchmark::State& state)
{
    auto t = std::make_unique<ResponseTable>();
    const OutputResponseParams out = TypicalOutput();
    for (auto _ : state) {
        t->SetAllStates(ColumnState::Inactive);
        for (int c = 0; c < 2 + out.bandsInUse; ++c)
            t->SetState(c, ColumnState::Dirty);
        t->UpdateEditedOutput(out);
        benchmark::DoNotOptimize(SumAll(*t));
    }
}
BENCHMARK(BM_WholeOutput);

// The same with the total taken for all points at once.
void BM_WholeOutputArraySum(benchmark::State& state)
{
    auto t = std::make_unique<ResponseTable>();
    const OutputResponseParams out = TypicalOutput();
    auto total = std::make_unique<std::array<float, ResponseTable::kPoints>>();
    for (auto _ : state) {
        t->SetAllStates(ColumnState::Inactive);
        for (int c = 0; c < 2 + out.bandsInUse; ++c)
            t->SetState(c, ColumnState::Dirty);
        t->UpdateEditedOutput(out);
        t->SumOutputResponse(*total);
        benchmark::DoNotOptimize(total->data());
    }
}
BENCHMARK(BM_WholeOutputArraySum);

// The printed report: one output accumulated into a single column.
void BM_ReportTotalColumn(benchmark::State& state)
{
    auto t = std::make_unique<ResponseTable>();
    const OutputResponseParams out = TypicalOutput();
    for (auto _ : state) {
        t->ComputeOutputTotal(kTotalColumn, out);
        benchmark::DoNotOptimize(t->Column(kTotalColumn));
    }
}
BENCHMARK(BM_ReportTotalColumn);

OutputPathParams TypicalPath()
{
    OutputPathParams p;
    p.filters = TypicalOutput();
    p.filters.crossover.lowPassType = SlopeButterworth24; // the unit runs two sections per stage
    p.delay = 120;
    return p;
}

// Everything of one output: design, rounding, analog and realised magnitude,
// complex response, phase and group delay.
void BM_RealisedOutputAll(benchmark::State& state)
{
    const OutputPathParams out = TypicalPath();
    auto r = std::make_unique<OutputResponse>();
    for (auto _ : state) {
        ComputeOutputResponse(out, *r);
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(BM_RealisedOutputAll);

// Design, rounding and the realised magnitude of the 12 sections alone.
void BM_RealisedMagnitude(benchmark::State& state)
{
    const OutputPathParams out = TypicalPath();
    auto db = std::make_unique<GridDb>();
    for (auto _ : state) {
        const OutputSections realised = RealiseSections(DesignOutputSections(out.filters));
        CascadeMagnitudeDb(realised, *db);
        benchmark::DoNotOptimize(db->data());
    }
}
BENCHMARK(BM_RealisedMagnitude);

// Complex response, phase and group delay of the 12 realised sections.
void BM_PhaseAndGroupDelay(benchmark::State& state)
{
    const OutputPathParams out = TypicalPath();
    const OutputSections realised = RealiseSections(DesignOutputSections(out.filters));
    auto h = std::make_unique<GridComplex>();
    auto phase = std::make_unique<GridDb>();
    auto delay = std::make_unique<GridDb>();
    for (auto _ : state) {
        CascadeResponse(realised, false, out.delay, *h);
        PhaseDegrees(*h, *phase);
        CascadeGroupDelayMs(realised, out.delay, *delay);
        benchmark::DoNotOptimize(phase->data());
        benchmark::DoNotOptimize(delay->data());
    }
}
BENCHMARK(BM_PhaseAndGroupDelay);

// The acoustic sum of both outputs.
void BM_SumOfOutputs(benchmark::State& state)
{
    const OutputPathParams first = TypicalPath();
    OutputPathParams second = TypicalPath();
    second.invert = 1;
    second.delay = 0;
    auto sum = std::make_unique<GridComplex>();
    for (auto _ : state) {
        SumOfOutputs(first, second, *sum);
        benchmark::DoNotOptimize(sum->data());
    }
}
BENCHMARK(BM_SumOfOutputs);

} // namespace
