#pragma once
// The value texts of one output's block in the settings report, for channel
// ch of the current preset. The printed report and `korvel-cli show` both
// use them, so the two always read the same.
#include <span>
#include <string>

class CKorvelerDoc;

// FormatFrequency and FormatSlope of a crossover stage, two spaces apart.
std::string ReportHighPassText(const CKorvelerDoc& doc, int ch);
std::string ReportLowPassText(const CKorvelerDoc& doc, int ch);
// The output gain (clamped as every reader sees it), with "   (-180')"
// appended when the polarity is inverted.
std::string ReportGainText(const CKorvelerDoc& doc, int ch);
// "Attack: <a>  Release: <r>  at <-N>dB", the sign always shown.
std::string ReportLimiterText(const CKorvelerDoc& doc, int ch);
// "Bypassed" for a bypassed band whatever its gain, else its gain text.
std::string ReportBandGainText(const CKorvelerDoc& doc, int ch, int band);
// Caption of the width row: "Q" or, with showQ clear, "BandWd".
std::string ReportWidthCaption(int showQ);

// One row of an output's block above its bands: the caption, the value
// text, and where the printed block puts it (column 0 left, 1 right; rows
// from 1). The printed report and `korvel-cli show` both walk this one
// table, in its order.
struct ReportChannelRow {
    const char* caption;
    std::string (*text)(const CKorvelerDoc& doc, int ch);
    int column;
    int row;
};
std::span<const ReportChannelRow> ReportChannelRows();
