// Arbitrary bytes from the line into the simulated unit: the receiver must
// cut them into frames without reading past what it was given, and the unit
// must answer each frame with nothing, one acknowledge or a well-formed reply.
// For one run in 256 every frame's log line is built too and must
// stay one line. A line costs more than everything else the input does (the
// hex of a long refused frame, escaped character by character), so building
// it for every input would slow the search down several times; a sample
// still reaches every field of the line, and inputs that reach new ones are
// kept in the corpus like any other find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/unitsim/frame_parser.h"
#include "tools/unitsim/sim_json.h"
#include "tools/unitsim/sim_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace unitsim;
    static SimUnit unit; // state carries over, as in a unit that runs for hours
    FrameParser parser;
    std::vector<ParsedFrame> frames;
    // The first byte picks the line speed, so the wrong-speed path is fuzzed too.
    const int baud = size > 0 && (data[0] & 1) ? 9600 : 0;
    // Counted, not picked from the input: the fuzzer keeps every input that
    // reaches new branches of the log code, so any property of the input that
    // turns logging on soon holds for much of the corpus. The first run logs,
    // so an input run on its own to reproduce a crash builds its lines.
    static unsigned runs = 0;
    const bool logFrames = runs++ % 256 == 0;
    parser.Feed(data, size, frames);
    parser.Flush(frames);
    for (const ParsedFrame& f : frames) {
        if (f.bytes.empty() || f.bytes.size() > static_cast<std::size_t>(kMaxWriteL) + 1)
            std::abort();
        const HandleResult r = unit.Handle(f, baud);
        if (logFrames) {
            const std::string line = FrameLogLine(r.record, 0);
            if (line.size() < 2 || line.front() != '{' || line.back() != '}' || line.find('\n') != std::string::npos)
                std::abort();
        }
        if (r.reply.empty() || (r.reply.size() == 1 && r.reply[0] == kAck))
            continue;
        if (f.verdict != FrameVerdict::Ok)
            std::abort(); // refused frames are never answered
        const std::size_t L = (static_cast<std::size_t>(r.reply[1]) << 7) | r.reply[2];
        if (L + 1 != r.reply.size())
            std::abort();
        for (std::size_t i = 1; i < r.reply.size(); ++i)
            if (r.reply[i] & 0x80)
                std::abort();
    }
    return 0;
}
