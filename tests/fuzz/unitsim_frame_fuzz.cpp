// Arbitrary bytes from the line into the simulated unit: the receiver must
// cut them into frames without reading past what it was given, and the unit
// must answer each frame with nothing, one acknowledge or a well-formed reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/unitsim/frame_parser.h"
#include "tools/unitsim/sim_json.h"
#include "tools/unitsim/sim_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace unitsim;
    static SimUnit unit;  // state carries over, as in a unit that runs for hours
    FrameParser parser;
    std::vector<ParsedFrame> frames;
    // The first byte picks the line speed, so the wrong-speed path is fuzzed too.
    const int baud = size > 0 && (data[0] & 1) ? 9600 : 0;
    parser.Feed(data, size, frames);
    parser.Flush(frames);
    for (const ParsedFrame& f : frames) {
        if (f.bytes.empty() || f.bytes.size() > static_cast<std::size_t>(kMaxWriteL) + 1)
            std::abort();
        const HandleResult r = unit.Handle(f, baud);
        (void)FrameLogLine(r.record, 0);
        if (r.reply.empty() || r.reply == std::vector<std::uint8_t>{kAck})
            continue;
        if (f.verdict != FrameVerdict::Ok)
            std::abort();  // refused frames are never answered
        const std::size_t L = (static_cast<std::size_t>(r.reply[1]) << 7) | r.reply[2];
        if (L + 1 != r.reply.size())
            std::abort();
        for (std::size_t i = 1; i < r.reply.size(); ++i)
            if (r.reply[i] & 0x80)
                std::abort();
    }
    return 0;
}
