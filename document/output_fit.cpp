/*
 * Converts between a stored ChannelSettings and the fit's parameter structs, working on a channel
 * passed in rather than on the document's current preset. OutputPathOfSettings widens the stored
 * fields into OutputPathParams, and SetUnitBands narrows the fit's values back into the first
 * kUnitBands stored bands.
 */
#include "document/output_fit.h"

#include <algorithm>
#include <cstdint>

OutputPathParams OutputPathOfSettings(const ChannelSettings& cs, int bandsInUse)
{
    OutputPathParams path;
    OutputResponseParams& f = path.filters;
    f.crossover = {cs.highPassFreq, cs.highPassType, cs.lowPassFreq, cs.lowPassType};
    // A negative or oversized count is clamped: 20 becomes 12, -1 becomes 0.
    f.bandsInUse = std::clamp(bandsInUse, 0, kBandCount);
    for (int b = 0; b < kBandCount; ++b) {
        const PeqBand& s = cs.peq[b];
        f.peq[static_cast<std::size_t>(b)] = {s.freq, s.gain, s.width, s.bypass, s.type};
    }
    path.gain = std::clamp<int>(cs.gain, kOutputGainMin, kOutputGainMax); // as the document reads it
    // Bit 0 of flags is mute and bit 1 is polarity: flags 3 sets both.
    path.mute = cs.flags & 1;
    path.invert = (cs.flags >> 1) & 1;
    path.delay = cs.delay;
    return path;
}

void SetUnitBands(ChannelSettings& cs, const std::array<PeqBandParams, kUnitBands>& bands)
{
    for (std::size_t b = 0; b < bands.size(); ++b) {
        PeqBand& s = cs.peq[b];
        s.freq = static_cast<std::uint16_t>(bands[b].freq);
        s.gain = static_cast<std::int16_t>(bands[b].gain);
        s.width = static_cast<std::uint8_t>(bands[b].width);
        // Any nonzero bypass is stored as 1.
        s.bypass = static_cast<std::uint8_t>(bands[b].bypass != 0 ? 1 : 0);
        s.type = static_cast<std::uint8_t>(bands[b].type);
    }
}
