// Cost of bringing the response table up to date: one dragged PEQ band (one
// column plus the re-sum the graph reads), and a whole output as the page
// computes it when it opens (both crossover stages, 8 bands, the sum).
#include <benchmark/benchmark.h>

#include <memory>

#include "dsp/response.h"

namespace {

OutputResponseParams TypicalOutput() {
    OutputResponseParams out;
    out.crossover = {60, SlopeLinkRiley24, 380, SlopeButterworth48};
    out.bandsInUse = 8;
    const int types[8] = {FilterPeq, FilterLowShelf, FilterPeq, FilterNotch,
                          FilterPeq, FilterHighShelf, FilterBandPass, FilterPeq};
    for (int b = 0; b < 8; ++b) out.peq[b] = {80 + 40 * b, (b % 2 ? -60 : 45), 65, 0, types[b]};
    out.peq[1].width = 90;
    out.peq[5].width = 90;
    return out;
}

float SumAll(const ResponseTable& t) {
    float acc = 0.0f;
    for (int p = 0; p < ResponseTable::kPoints; ++p) acc += t.SumOutputResponse(p);
    return acc;
}

void BM_DragOnePeqBand(benchmark::State& state) {
    auto t = std::make_unique<ResponseTable>();
    OutputResponseParams out = TypicalOutput();
    for (int c = 0; c < 2 + out.bandsInUse; ++c) t->SetState(c, ColumnState::Dirty);
    t->UpdateEditedOutput(out);
    int step = 0;
    for (auto _ : state) {
        out.peq[2].gain = (step++ % 60) - 30;  // a gain drag: the value changes every move
        t->SetState(4, ColumnState::Dirty);
        t->UpdateEditedOutput(out);
        benchmark::DoNotOptimize(SumAll(*t));
    }
}
BENCHMARK(BM_DragOnePeqBand);

void BM_OnePeqColumnOnly(benchmark::State& state) {
    auto t = std::make_unique<ResponseTable>();
    for (auto _ : state) {
        t->ComputeStageResponse(2, FilterPeq, 252, 65, 60, 0, false);
        benchmark::DoNotOptimize(t->Column(2));
    }
}
BENCHMARK(BM_OnePeqColumnOnly);

void BM_WholeOutput(benchmark::State& state) {
    auto t = std::make_unique<ResponseTable>();
    const OutputResponseParams out = TypicalOutput();
    for (auto _ : state) {
        t->SetAllStates(ColumnState::Inactive);
        for (int c = 0; c < 2 + out.bandsInUse; ++c) t->SetState(c, ColumnState::Dirty);
        t->UpdateEditedOutput(out);
        benchmark::DoNotOptimize(SumAll(*t));
    }
}
BENCHMARK(BM_WholeOutput);

// The printed report: one output accumulated into a single column.
void BM_ReportTotalColumn(benchmark::State& state) {
    auto t = std::make_unique<ResponseTable>();
    const OutputResponseParams out = TypicalOutput();
    for (auto _ : state) {
        t->ComputeOutputTotal(ResponseTable::kColumnReportTotal, out);
        benchmark::DoNotOptimize(t->Column(ResponseTable::kColumnReportTotal));
    }
}
BENCHMARK(BM_ReportTotalColumn);

}  // namespace
