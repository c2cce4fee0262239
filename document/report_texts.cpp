/*
 * Builds the value strings of one output's report block from the document's accessors and the dsp
 * formatters. ReportChannelRows lists the rows above the bands in a static table whose entries
 * point at those builders, and callers call each row's text with the document and channel.
 */
#include "document/report_texts.h"

#include "document/korveler_doc.h"
#include "dsp/scales.h"

#include <string>

std::string ReportHighPassText(const CKorvelerDoc& doc, int ch)
{
    return FormatFrequency(doc.GetHighPassFreq(ch)) + "  " + FormatSlope(doc.GetHighPassType(ch));
}

std::string ReportLowPassText(const CKorvelerDoc& doc, int ch)
{
    return FormatFrequency(doc.GetLowPassFreq(ch)) + "  " + FormatSlope(doc.GetLowPassType(ch));
}

std::string ReportGainText(const CKorvelerDoc& doc, int ch)
{
    // Markers are appended after the gain text, polarity before mute, so both can appear.
    std::string text = FormatOutputGain(doc.GetGain(ch));
    if (doc.GetInvert(ch))
        text += "   (-180')";
    // A muted output passes nothing, whatever its gain says.
    if (doc.GetMute(ch))
        text += "   Muted";
    return text;
}

std::string ReportLimiterText(const CKorvelerDoc& doc, int ch)
{
    // The threshold index N means -N dB.
    const int level = -(doc.GetLimiterLevel(ch) & 255);
    return "Attack: " + FormatAttack(doc.LimiterAttackIndex(ch)) +
           "  Release: " + FormatRelease(doc.LimiterReleaseIndex(ch)) + "  at " + (level < 0 ? "" : "+") +
           std::to_string(level) + "dB";
}

std::string ReportBandGainText(const CKorvelerDoc& doc, int ch, int band)
{
    // Checked before the gain so a bypassed band shows no gain.
    if (doc.GetPeqBypass(ch, band))
        return "Bypassed";
    return FormatPeqGain(doc.GetPeqGain(ch, band), doc.GetPeqType(ch, band));
}

std::string ReportWidthCaption(int showQ) { return showQ ? "Q" : "BandWd"; }

namespace {

// Reachable only through the row table.
std::string ReportDelayText(const CKorvelerDoc& doc, int ch) { return FormatDelay(doc.GetDelay(ch)); }

} // namespace

std::span<const ReportChannelRow> ReportChannelRows()
{
    static constexpr ReportChannelRow kRows[] = {
        {"Highpass", ReportHighPassText, 0, 1}, {"Lowpass", ReportLowPassText, 1, 1}, {"Gain", ReportGainText, 0, 2},
        {"Delay", ReportDelayText, 1, 2},       {"Limiter", ReportLimiterText, 0, 3},
    };
    return kRows;
}
