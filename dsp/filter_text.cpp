/*
 * Converts between the equaliser filter text and the unit's band parameters. ReadFilterText splits
 * the text into lines and words, reads preamp and filter lines through ReadFilter and
 * ReadSettings, and stops at the first line it refuses. ImportFilterText puts each filter on the
 * nearest unit steps through OnSteps, while FitFilterText hands the negated curve of the ON
 * filters to FitPeq. Both score their bands with LargestDifference against TextCurve.
 * WriteFilterText goes the other way, choosing each band's word through KindOfType from the same
 * kKinds table that reading uses.
 */
#include "dsp/filter_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kShelfQ = 0.7071; // the text's LS/HS/LP/HP without a Q: Butterworth

// hasGain false makes ReadFilter zero any Gain the line gives, and WriteFilterText then writes no
// Gain for the band.
struct KindWord {
    std::string_view word;
    int type;
    bool hasGain;
    bool defaultQ; // the kind may leave out its Q
};
// Row order matters only for writing: KindOfType returns the first row of a type, so bands are
// written as PK, LSC, HSC, NO, BP, AP, LP and HP; reading accepts every word listed.
constexpr KindWord kKinds[] = {
    {"PK", FilterPeq, true, false},
    {"PEQ", FilterPeq, true, false},
    {"LSC", FilterLowShelf, true, false},
    {"LS", FilterLowShelf, true, true},
    {"HSC", FilterHighShelf, true, false},
    {"HS", FilterHighShelf, true, true},
    {"NO", FilterNotch, false, false},
    {"BP", FilterBandPass, false, false},
    {"AP", FilterAllPass, false, false},
    {"LP", FilterVariQLowPass, false, true},
    {"LPQ", FilterVariQLowPass, false, false},
    {"HP", FilterVariQHighPass, false, true},
    {"HPQ", FilterVariQHighPass, false, false},
};

// An exact, case-sensitive match of the whole word: "pk" or "Pk" gives nullptr, which ReadFilter
// treats as a kind the unit lacks.
const KindWord* KindOf(std::string_view word)
{
    for (const KindWord& k : kKinds)
        if (k.word == word)
            return &k;
    return nullptr;
}
// nullptr for any type without a row here; WriteFilterText then writes the band as a comment and
// an OFF None line.
const KindWord* KindOfType(int type)
{
    for (const KindWord& k : kKinds)
        if (k.type == type)
            return &k; // the first word of a type is the one written
    return nullptr;
}

// Splits on spaces, tabs and carriage returns only, so a CR LF line loses its CR and runs of
// blanks yield no empty words; commas stay inside words.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Only NumberRead::Number counts: a NaN, infinite or out-of-range word fails the setting's match,
// so ReadSettings refuses the line as BadLine rather than BadValue.
bool Number(std::string_view word, double& v) { return ReadTextNumber(word, v) == NumberRead::Number; }

// std::to_chars writes '.' as the decimal point whatever the locale; Fixed(0.70711, 4) gives
// "0.7071".
std::string Fixed(double v, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    return std::string(buf, r.ptr);
}

// "Fc n Hz", "Gain n dB", "Q n", "BW Oct n" in any order after the kind.
FilterTextStatus ReadSettings(const std::vector<std::string_view>& w, std::size_t i, TextFilter& f, bool& sawQ)
{
    // A repeated setting overwrites the earlier one; a word that starts no known setting, or one
    // not followed by a number, refuses the line. A line without Fc keeps the TextFilter default
    // of 1000 Hz.
    while (i < w.size()) {
        double v = 0.0;
        if (w[i] == "Fc" && i + 1 < w.size() && Number(w[i + 1], v)) {
            f.hz = v;
            // The unit word is optional: "Fc 105" and "Fc 105 Hz" both move on to the next
            // setting.
            i += (i + 2 < w.size() && w[i + 2] == "Hz") ? 3 : 2;
        } else if (w[i] == "Gain" && i + 1 < w.size() && Number(w[i + 1], v)) {
            f.gainDb = v;
            i += (i + 2 < w.size() && w[i + 2] == "dB") ? 3 : 2;
        } else if (w[i] == "Q" && i + 1 < w.size() && Number(w[i + 1], v)) {
            f.q = v;
            sawQ = true;
            i += 2;
        } else if (w[i] == "BW" && i + 2 < w.size() && w[i + 1] == "Oct" && Number(w[i + 2], v)) {
            // Zero octaves is refused here because r - 1 below would be 0.
            if (!(v > 0.0))
                return FilterTextStatus::BadValue;
            // For 1 octave r = 2 and Q = 1.4142 / 1 = 1.414; for 2 octaves r = 4 and Q = 2 / 3 =
            // 0.667.
            const double r = std::exp2(v); // bandwidth in octaves to Q
            f.q = std::sqrt(r) / (r - 1.0);
            sawQ = true;
            i += 3;
        } else {
            return FilterTextStatus::BadLine;
        }
    }
    // A Q of 0 or below from the text, or one that came out infinite, refuses the line as
    // BadValue, as does a frequency of 0 or below.
    return (f.hz > 0.0 && f.q > 0.0 && std::isfinite(f.q)) ? FilterTextStatus::Ok : FilterTextStatus::BadValue;
}

// One "Filter n: ON|OFF KIND ..." line.
FilterTextStatus ReadFilter(const std::vector<std::string_view>& w, TextFilter& f, std::string& kindWord)
{
    // Accepts the number as its own word ("Filter 1:") or joined to the first ("Filter1:"), so the
    // ON/OFF word sits at index 2 or 1.
    std::size_t i = 1;
    if (!w[0].ends_with(':')) {
        if (w.size() < 2 || !w[1].ends_with(':'))
            return FilterTextStatus::BadLine;
        i = 2;
    }
    if (i >= w.size() || (w[i] != "ON" && w[i] != "OFF"))
        return FilterTextStatus::BadLine;
    f.on = w[i] == "ON";
    ++i;
    // Accepted even after ON, since the filter is forced off.
    if (i >= w.size() || w[i] == "None") {
        // A switched-off place holder: a flat band.
        f.on = false;
        f.gainDb = 0.0;
        return FilterTextStatus::Ok;
    }
    // Kept as written, before the lookup, so a refusal can name it; ReadFilterText clears it once
    // the whole text is read.
    kindWord = std::string(w[i]);
    const KindWord* kind = KindOf(w[i]);
    ++i;
    // A slope after a shelf ("LS 6dB", "HSC 12dB"): the unit's shelves are
    // second order only.
    if (i < w.size() && w[i].ends_with("dB") && w[i] != "12dB") {
        kindWord += " " + std::string(w[i]);
        kind = nullptr;
    } else if (i < w.size() && w[i] == "12dB") {
        ++i;
    }
    // An unknown kind refuses the text only when the filter is ON; an OFF one is kept with the
    // TextFilter defaults and its settings are not read.
    if (!kind)
        return f.on ? FilterTextStatus::KindNotOnUnit : FilterTextStatus::Ok;
    f.type = kind->type;
    bool sawQ = false;
    const FilterTextStatus s = ReadSettings(w, i, f, sawQ);
    if (s != FilterTextStatus::Ok)
        return s;
    // An ON PK, LSC, HSC, NO, BP, AP, LPQ or HPQ must give Q or BW; an OFF filter of any kind may
    // leave it out and gets kShelfQ.
    if (!sawQ && !kind->defaultQ && f.on)
        return FilterTextStatus::BadLine;
    if (!sawQ)
        f.q = kShelfQ;
    if (!kind->hasGain)
        f.gainDb = 0.0;
    return FilterTextStatus::Ok;
}

// The bands on the unit's steps: the nearest index of each value within the
// type's range.
PeqBandParams OnSteps(const TextFilter& f)
{
    // Traced: 1000 Hz gives 36 * log2(128) = 252, Q 0.7071 gives 108 - 12 * log2(2.828) = 90, and
    // 6.4 dB gives 64. Each is rounded, then clamped to the type's range, so values beyond it land
    // on the nearest end.
    PeqBandParams b;
    b.type = f.type;
    b.bypass = f.on ? 0 : 1;
    const auto nearest = [](double x, ParameterRange r) { return r.Clamp(static_cast<int>(std::lround(x))); };
    b.freq = nearest(36.0 * std::log2(f.hz / 7.8125), GetParameterRange(ParamFrequency, f.type));
    b.width = nearest(108.0 - 12.0 * std::log2(4.0 * f.q), GetParameterRange(ParamWidth, f.type));
    b.gain = nearest(f.gainDb * 10.0, GetParameterRange(ParamPeqGain, f.type));
    return b;
}

PeqBandParams FlatBand()
{
    // Default settings with bypass set; ImportFilterText fills every band with it before the
    // text's filters overwrite the first ones.
    PeqBandParams b;
    b.bypass = 1;
    return b;
}

// The text's own curve: its ON filters designed at their exact values.
GridValuesDb TextCurve(const FilterTextRead& text)
{
    // OFF filters and the preamp are left out, so this is the curve both import forms are measured
    // against.
    std::vector<UnitSection> sections;
    for (const TextFilter& f : text.filters)
        if (f.on)
            sections.push_back(BandSection(f.gainDb, f.hz, f.q, f.type, false));
    GridValuesDb db;
    CascadeMagnitudeDb(sections, db);
    return db;
}

// With removeOffset, the mean difference over the range is taken out first
// (the fitting form scores its bands with a free level offset).
double LargestDifference(const std::array<PeqBandParams, kUnitBands>& bands, const GridValuesDb& textDb,
                         bool removeOffset = false)
{
    // Every band is passed with its own bypass flag; the comparison covers only the grid points
    // ScoredPoints gives for 20 Hz to 20 kHz.
    std::array<UnitSection, kUnitBands> sections;
    for (std::size_t b = 0; b < sections.size(); ++b)
        sections[b] = RealiseSection(
            PeqBandSection(bands[b].freq, bands[b].gain, bands[b].width, bands[b].type, bands[b].bypass));
    GridValuesDb unitDb;
    CascadeMagnitudeDb(sections, unitDb);
    int first, last;
    ScoredPoints(20.0, 20000.0, first, last);
    double offset = 0.0;
    // If the unit's curve sits 1 dB above the text's everywhere, offset is 1 and the result is 0
    // dB.
    if (removeOffset) {
        for (int i = first; i <= last; ++i)
            offset += unitDb[static_cast<std::size_t>(i)] - textDb[static_cast<std::size_t>(i)];
        offset /= last - first + 1;
    }
    double worst = 0.0;
    for (int i = first; i <= last; ++i)
        worst = std::max(worst,
                         std::fabs(unitDb[static_cast<std::size_t>(i)] - textDb[static_cast<std::size_t>(i)] - offset));
    return worst;
}

} // namespace

FilterTextRead ReadFilterText(std::string_view text)
{
    FilterTextRead r;
    int lineNo = 0;
    std::size_t pos = 0;
    // lineNo counts every line, blank and comment lines included, so it matches the line number
    // shown in an editor.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::vector<std::string_view> w = Words(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (w.empty() || w[0].starts_with('#'))
            continue;
        double v = 0.0;
        // A third word, when present, must be "dB"; any other shape falls through and is refused
        // as BadLine. A later preamp line replaces an earlier one.
        if (w[0] == "Preamp:" && w.size() >= 2 && Number(w[1], v) && (w.size() == 2 || w[2] == "dB")) {
            r.preampDb = v;
            continue;
        }
        TextFilter f;
        f.line = lineNo;
        FilterTextStatus s = FilterTextStatus::BadLine;
        // "Filter", a first word starting "Filter:", or one like "Filter1:" ending in ':' are read
        // as filters; every other line stays BadLine.
        if (w[0] == "Filter" || w[0].starts_with("Filter:") || (w[0].starts_with("Filter") && w[0].ends_with(':')))
            s = ReadFilter(w, f, r.kind);
        // The first refused line ends reading: the result holds only status, line and, for
        // KindNotOnUnit, the kind; filters read so far are dropped.
        if (s != FilterTextStatus::Ok) {
            FilterTextRead bad;
            bad.status = s;
            bad.line = lineNo;
            bad.kind = s == FilterTextStatus::KindNotOnUnit ? r.kind : std::string();
            return bad;
        }
        r.filters.push_back(f);
    }
    r.kind.clear();
    // Empty when no filter line was read, even if a preamp was.
    if (r.filters.empty())
        r.status = FilterTextStatus::Empty;
    return r;
}

std::string FilterTextErrorText(const FilterTextRead& read)
{
    const std::string at = read.line > 0 ? " (line " + std::to_string(read.line) + ")" : std::string();
    const std::string fitting = " The fitting form fits the text's whole curve into the unit's bands instead.";
    switch (read.status) {
    case FilterTextStatus::Ok: return "The filters were read.";
    case FilterTextStatus::Empty: return "The text holds no filters.";
    case FilterTextStatus::BadLine: return "A line is not a filter or a preamp" + at + ".";
    case FilterTextStatus::BadValue: return "A frequency, Q or bandwidth is not a positive number" + at + ".";
    case FilterTextStatus::KindNotOnUnit: return "The unit has no band of kind " + read.kind + at + "." + fitting;
    case FilterTextStatus::TooManyFilters:
        return "The text switches on more filters than the unit's " + std::to_string(kUnitBands) + " bands." + fitting;
    }
    // Reached only by a status value outside the enumerators.
    return "The text cannot be read.";
}

std::string WriteFilterText(const OutputPathParams& output)
{
    std::string text = "Preamp: " + Fixed(OutputGainToDb(output.gain), 1) + " dB\n";
    for (int b = 0; b < kUnitBands; ++b) {
        const PeqBandParams& band = output.filters.peq[static_cast<std::size_t>(b)];
        const std::string name = "Filter " + std::to_string(b + 1) + ": ";
        const KindWord* kind = KindOfType(band.type);
        // The OFF None line keeps the band's place: ReadFilterText reads it back as a flat OFF
        // filter, so band b + 1 stays filter b + 1.
        if (!kind) {
            text += "# Band " + std::to_string(b + 1) + " (" + FormatFilterType(band.type, false) +
                    ") has no text form\n" + name + "OFF None\n";
            continue;
        }
        text += name + (band.bypass ? "OFF " : "ON ") + std::string(kind->word) + " Fc " +
                Fixed(FreqIndexToHz(band.freq), 2) + " Hz";
        if (kind->hasGain)
            text += " Gain " + Fixed(PeqGainToDb(band.gain), 1) + " dB";
        // Q is always written, even for LP and HP, so reading the text back never falls to
        // kShelfQ.
        text += " Q " + Fixed(WidthToQ(band.width), 4) + "\n";
    }
    return text;
}

FilterImport ImportFilterText(const FilterTextRead& text)
{
    FilterImport out;
    out.status = text.status;
    if (!text.Ok())
        return out;
    std::vector<TextFilter> filters = text.filters;
    // OFF filters are dropped only when there are too many lines; with kUnitBands or fewer they
    // keep their places as bypassed bands.
    if (filters.size() > static_cast<std::size_t>(kUnitBands))
        std::erase_if(filters, [](const TextFilter& f) { return !f.on; });
    if (filters.size() > static_cast<std::size_t>(kUnitBands)) {
        out.status = FilterTextStatus::TooManyFilters;
        return out;
    }
    out.bands.fill(FlatBand());
    for (std::size_t i = 0; i < filters.size(); ++i)
        out.bands[i] = OnSteps(filters[i]);
    // The reference holds only the ON filters at their exact values, so the difference shows the
    // cost of the unit's steps.
    out.largestDifferenceDb = LargestDifference(out.bands, TextCurve(text));
    return out;
}

FilterImport FitFilterText(const FilterTextRead& text)
{
    FilterImport out;
    out.status = text.status;
    if (!text.Ok())
        return out;
    const GridValuesDb textDb = TextCurve(text);
    // The bands must make the text's curve: a "measurement" of its inverse,
    // fitted to flat with nothing else in the chain.
    OutputPathParams open;
    // The crossover's high-pass sits at the lowest and its low-pass at the highest frequency their
    // ranges allow, and every band is reset, so the fit starts from nothing but these.
    open.filters.crossover = {GetParameterRange(ParamFrequency, FilterHighPass).min, SlopeLinkRiley24,
                              GetParameterRange(ParamFrequency, FilterLowPass).max, SlopeLinkRiley24};
    for (PeqBandParams& b : open.filters.peq)
        b = PeqBandParams{};
    GridCurve inverse;
    inverse.first = 0;
    inverse.last = kGridPoints - 1;
    // The negated text curve acts as the measurement: bands that flatten it reproduce the text. A
    // text peak of +6 dB at 100 Hz becomes a -6 dB dip at 100 Hz to be filled.
    for (std::size_t i = 0; i < inverse.db.size(); ++i)
        inverse.db[i] = static_cast<float>(-textDb[i]);
    PeqFitOptions options;
    options.fromHz = 20.0;
    options.toHz = 20000.0;
    // The boost limit rises to the text's largest ON gain, capped at 15 dB, and never drops below
    // the options' default; cuts leave it unchanged. With gains of 6.4 and 20 dB it becomes the
    // larger of the default and 15.
    for (const TextFilter& f : text.filters)
        if (f.on)
            options.maxBoostDb = std::max(options.maxBoostDb, std::min(f.gainDb, 15.0));
    const PeqFitResult fit = FitPeq(open, inverse, TiltTarget(0.0), options);
    out.bands = fit.bands;
    out.largestDifferenceDb = LargestDifference(out.bands, textDb, true);
    return out;
}
