// "On Line" against korvel-unitsim: the 29 frames of SendCurrentPreset (each
// with its acknowledge) over a pseudo-terminal at 115200 baud, with the
// simulator taking the wire time of every byte (--pace), compared with the
// pure wire time of the same bytes. The ratio shows what the link adds on
// top of the line itself (turnaround, scheduling, the coefficient design).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "base/unit_type.h"
#include "comms/param_send.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/transfer_jobs.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"
#include "support/unitsim_process.h"
#include "tools/unitsim/tty_port.h"

namespace {

constexpr int kBaudIndex115200 = 6;
constexpr double kBaud = 115200.0;
constexpr double kBitsPerChar = 10.0; // start, 8 data, stop

// Wire time in ms of every byte of the transfer: the frames and one
// acknowledge byte each.
double WireMs(const CKorvelerDoc& doc)
{
    std::size_t bytes = 0;
    for (const GroupCall& g : CurrentPresetSequence())
        bytes += BuildWriteFrame(CurrentRecord(doc), g.group, g.a, g.b, doc.UnitType()).size() + 1;
    return bytes * kBitsPerChar / kBaud * 1000.0;
}

void SendCurrentPresetAt115200(benchmark::State& state, bool pace)
{
    std::vector<std::string> args{"--unit-baud", "115200"};
    if (pace)
        args.push_back("--pace");
    UnitSimProcess sim(args, false);
    if (!sim.Started()) {
        state.SkipWithError(sim.Error().c_str());
        return;
    }
    unitsim::TtyPort port({sim.Link()});
    SerialLink link(kPresetManagerLink);
    link.SetPortIndex(0);
    link.SetConnectionType(1);
    link.SetBaudIndex(kBaudIndex115200);
    link.SetPort(&port);
    CKorvelerDoc doc;
    doc.OnNewDocument();
    ConnectUnit(link);
    if (!link.Online()) {
        state.SkipWithError("the simulator did not answer");
        return;
    }
    const double wireMs = WireMs(doc);
    double totalMs = 0.0;
    int acked = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TransferResult r = SendPresetFrames(link, CurrentRecord(doc), {});
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        acked = r.framesAcked;
    }
    state.counters["frames_acked"] = acked;
    state.counters["wire_ms"] = wireMs;
    state.counters["ratio_to_wire"] = totalMs / static_cast<double>(state.iterations()) / wireMs;
}

void BM_SendCurrentPresetPaced(benchmark::State& state) { SendCurrentPresetAt115200(state, true); }
void BM_SendCurrentPresetUnpaced(benchmark::State& state) { SendCurrentPresetAt115200(state, false); }

BENCHMARK(BM_SendCurrentPresetPaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SendCurrentPresetUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
