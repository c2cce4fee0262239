// Arbitrary bytes as a measurement file. Reading must never touch memory
// outside its input, and what it accepts must be a curve the fit can use:
// sorted, distinct, positive finite frequencies with finite levels, at least
// the fewest points; a refused file yields no curve. Whatever is accepted
// goes onto the response grid, which must hold only finite values.
#include "dsp/measurement_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const MeasurementRead r = ReadMeasurementText(text);
    if (!r.Ok()) {
        Check(r.curve.hz.empty() && r.curve.db.empty());
        Check(r.line >= 0);
        Check(!MeasurementErrorText(r.status, r.line).empty());
        return 0;
    }
    const MeasurementCurve& c = r.curve;
    Check(c.hz.size() == c.db.size() && c.hz.size() >= kMeasurementMinPoints);
    for (std::size_t i = 0; i < c.hz.size(); ++i) {
        Check(std::isfinite(c.hz[i]) && c.hz[i] > 0.0 && std::isfinite(c.db[i]));
        Check(i == 0 || c.hz[i - 1] < c.hz[i]);
    }
    const GridCurve g = CurveOnGrid(c);
    for (float v : g.db)
        Check(std::isfinite(v));
    return 0;
}
