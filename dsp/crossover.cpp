#include "dsp/crossover.h"

#include <cmath>

// Built on first use: the Butterworth and Linkwitz-Riley dampings are
// square roots taken at run time; the Bessel dampings and the factors are
// tabulated prototype values.
const std::array<SlopeSections, kSlopeTypeCount>& SlopePrototypes()
{
    static const std::array<SlopeSections, kSlopeTypeCount> table = [] {
        const double sqrt2 = std::sqrt(2.0);
        const double sqrt3 = std::sqrt(3.0);
        const double bw4a = std::sqrt(2.0 + sqrt2); // 2 cos(pi/8)
        const double bw4b = std::sqrt(2.0 - sqrt2); // 2 cos(3 pi/8)
        const SlopeSection first{1, 0.0, 1.0, 1.0};
        auto second = [](double d) { return SlopeSection{2, d, 1.0, 1.0}; };
        std::array<SlopeSections, kSlopeTypeCount> t;
        t[SlopeBessel12] = {{2, sqrt3, 1.2736, 0.7851758793969849}};
        t[SlopeButterworth12] = {second(sqrt2)};
        t[SlopeBessel18] = {{2, 1.447, 1.4524, 0.6885155604516663}, {1, 0.0, 1.327, 0.7535795026375283}};
        t[SlopeButterworth18] = {second(1.0), first};
        t[SlopeBessel24] = {{2, 1.916, 1.4192, 0.7046223224351748}, {2, 1.241, 1.5912, 0.628456510809452}};
        t[SlopeButterworth24] = {second(bw4a), second(bw4b)};
        t[SlopeLinkRiley24] = {second(sqrt2), second(sqrt2)};
        t[SlopeFirstOrder6] = {first};
        t[SlopeLinkRiley12] = {first, first};
        t[SlopeBessel48] = {{2, 1.9763, 1.7837, 0.5606323933396872},
                            {2, 1.787, 1.8376, 0.544188071397475},
                            {2, 1.4067, 1.9591, 0.5104384666428462},
                            {2, 0.8158, 2.1953, 0.45551860793513416}};
        // 2 cos((2i+1) pi/16) for i = 0..3, as nested half-angle roots.
        t[SlopeButterworth48] = {second(std::sqrt(2.0 + bw4a)), second(std::sqrt(2.0 + bw4b)),
                                 second(std::sqrt(2.0 - bw4b)), second(std::sqrt(2.0 - bw4a))};
        t[SlopeLinkRiley48] = {second(bw4a), second(bw4a), second(bw4b), second(bw4b)};
        return t;
    }();
    return table;
}
