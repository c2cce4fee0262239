/*
 * Reads channel ch of the document's current preset through its getters and builds the values the
 * response code takes. CrossoverOf feeds OutputParamsOf, which OutputPathOf extends with gain,
 * mute, polarity and delay, and which OutputTotalDb passes to AnalogOutputDb. Gain is taken as
 * GetGain returns it, with no clamp.
 */
#include "document/output_response.h"

#include "document/korveler_doc.h"

#include <algorithm>

CrossoverParams CrossoverOf(const CKorvelerDoc& doc, int ch)
{
    CrossoverParams x;
    x.highPassFreq = doc.GetHighPassFreq(ch);
    x.highPassType = doc.GetHighPassType(ch);
    x.lowPassFreq = doc.GetLowPassFreq(ch);
    x.lowPassType = doc.GetLowPassType(ch);
    return x;
}

OutputResponseParams OutputParamsOf(const CKorvelerDoc& doc, int ch)
{
    OutputResponseParams out;
    out.crossover = CrossoverOf(doc, ch);
    // The document's band count is clamped to 0..kBandCount before the response code sees it.
    out.bandsInUse = std::clamp(doc.PeqBandsInUse(), 0, kBandCount);
    for (int b = 0; b < kBandCount; ++b) {
        PeqBandParams& p = out.peq[std::size_t(b)];
        p.freq = doc.GetPeqFreq(ch, b);
        p.gain = doc.GetPeqGain(ch, b);
        p.width = doc.GetPeqWidth(ch, b);
        p.bypass = doc.GetPeqBypass(ch, b);
        p.type = doc.GetPeqType(ch, b);
    }
    return out;
}

OutputPathParams OutputPathOf(const CKorvelerDoc& doc, int ch)
{
    OutputPathParams path;
    path.filters = OutputParamsOf(doc, ch);
    path.gain = doc.GetGain(ch);
    path.mute = doc.GetMute(ch);
    path.invert = doc.GetInvert(ch);
    path.delay = doc.GetDelay(ch);
    return path;
}

std::array<float, ResponseTable::kPoints> OutputTotalDb(const CKorvelerDoc& doc, int ch)
{
    // The array starts at zero before AnalogOutputDb writes into it.
    std::array<float, ResponseTable::kPoints> db{};
    AnalogOutputDb(OutputParamsOf(doc, ch), db);
    return db;
}
