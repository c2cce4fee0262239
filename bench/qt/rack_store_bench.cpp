// Storing all ten presets into a rack of units through ser2net by RFC 2217,
// one unit against four at once. Each unit is a korvel-unitsim at 38400 baud
// taking the wire time of every byte (--pace) behind its own ser2net; the
// rack runner drives every unit in a thread of its own, so four units should
// take about as long as one. Real time per whole rack store.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "base/unit_type.h"
#include "comms/port_name.h"
#include "comms/qt/port_factory.h"
#include "comms/rack_preset_jobs.h"
#include "document/korveler_doc.h"
#include "support/ser2net_process.h"
#include "support/unitsim_process.h"

namespace {

void StoreTenPresetsOnRack(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<UnitSimProcess>> sims;
    std::vector<std::unique_ptr<Ser2NetProcess>> servers;
    std::vector<RackUnit> units;
    for (std::size_t i = 0; i < count; ++i) {
        sims.push_back(
            std::make_unique<UnitSimProcess>(std::vector<std::string>{"--unit-baud", "38400", "--pace"}, false));
        if (!sims.back()->Started()) {
            state.SkipWithError(sims.back()->Error().c_str());
            return;
        }
        servers.push_back(
            std::make_unique<Ser2NetProcess>(sims.back()->Device(), Ser2NetProcess::Accepter::Rfc2217, 38400));
        if (!servers.back()->Started()) {
            state.SkipWithError(servers.back()->Error().c_str());
            return;
        }
        RackUnit unit;
        unit.name = "Unit " + std::to_string(i + 1);
        unit.port = servers.back()->Url("rfc2217");
        unit.speed = 38400;
        units.push_back(unit);
    }
    std::vector<std::unique_ptr<CKorvelerDoc>> docs;
    for (std::size_t i = 0; i < count; ++i) {
        docs.push_back(std::make_unique<CKorvelerDoc>());
        docs.back()->OnNewDocument();
    }
    const std::vector<int> allSlots{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SteadyClock clock;
    int failed = 0;
    for (auto _ : state) {
        const std::vector<RackUnitResult> results = RunRack(
            units, [](const RackUnit& unit) { return MakeBytePort(ParsePortName(unit.port)); },
            [&](std::size_t i, const RackUnit&, SerialLink& link) { return RackStore(link, *docs[i], allSlots); },
            clock, {}, SpawnQThread());
        for (const RackUnitResult& r : results)
            failed += r.result.Ok() ? 0 : 1;
    }
    state.counters["units"] = static_cast<double>(count);
    state.counters["failed_units"] = failed;
}

BENCHMARK(StoreTenPresetsOnRack)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the Qt ports want one, though no event loop runs
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
