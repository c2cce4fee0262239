// Cost of the coefficient work done on the user-interface thread just before
// sending: one whole store body (8 crossover and 16 PEQ sections) and the 29
// frames of the "On Line" transfer, both built from scratch each time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "comms/param_blocks.h"
#include "comms/param_send.h"
#include "comms/transfers.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"

namespace {

// A preset with every band active, so no section falls back to a flat one.
void FillPreset(CKorvelerDoc& doc)
{
    doc.OnNewDocument();
    for (int ch = 0; ch < 2; ++ch) {
        doc.SetHighPassType(4, ch);
        doc.SetLowPassType(2, ch);
        for (int b = 0; b < 8; ++b) {
            doc.SetPeqFreqGain(100 + 30 * b, (b % 2 ? 45 : -60), ch, b);
            doc.SetPeqType(b % 3, ch, b);
            doc.SetPeqWidth(70 + b, ch, b);
        }
    }
}

void BM_StoreBody(benchmark::State& state)
{
    CKorvelerDoc doc;
    FillPreset(doc);
    const PresetRecord preset = CurrentRecord(doc);
    ParamBody body;
    body.reserve(kStoreBodyBytes);
    for (auto _ : state) {
        body.clear();
        benchmark::DoNotOptimize(BuildStoreBody(body, preset, 3));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StoreBody);

void BM_StoreFrame(benchmark::State& state)
{
    CKorvelerDoc doc;
    FillPreset(doc);
    const PresetRecord preset = CurrentRecord(doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildStoreFrame(preset, 3, kUnitTypeKV200));
}
BENCHMARK(BM_StoreFrame);

void BM_CurrentPresetFrames(benchmark::State& state)
{
    CKorvelerDoc doc;
    FillPreset(doc);
    std::vector<std::uint8_t> frame(kMaxWriteFrameBytes);
    for (auto _ : state) {
        // As a whole-preset send does: the record once, then its 29 frames.
        const PresetRecord preset = CurrentRecord(doc);
        for (const GroupCall& c : CurrentPresetSequence())
            benchmark::DoNotOptimize(BuildWriteFrameBody(preset, c.group, c.a, c.b, frame.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CurrentPresetFrames);

} // namespace
