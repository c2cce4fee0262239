// The PEQ fit on the made-up measurements of its tests: time per output on
// one core, and the RMS error against the target before and after (level
// offset removed), as counters.
#include <benchmark/benchmark.h>

#include "support/fit_scenarios.h"

namespace {

void BM_FitPeq(benchmark::State& state, const fit_scenarios::Scenario& s)
{
    PeqFitResult r;
    for (auto _ : state) {
        r = FitPeq(s.output, s.measured, s.target, s.options);
        benchmark::DoNotOptimize(r);
    }
    state.counters["rms_before_dB"] = r.rmsBeforeDb;
    state.counters["rms_after_dB"] = r.rmsAfterDb;
}

const bool kRegistered = [] {
    for (const fit_scenarios::Scenario& s : fit_scenarios::All())
        benchmark::RegisterBenchmark(("FitPeq/" + s.name).c_str(), BM_FitPeq, s)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return true;
}();

} // namespace
