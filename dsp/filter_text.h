#pragma once
// The filter text that measurement programs and PC equalisers exchange:
//
//   Preamp: -6.1 dB
//   Filter 1: ON PK Fc 105 Hz Gain 6.4 dB Q 0.70
//   Filter 2: ON LSC Fc 80 Hz Gain 3.0 dB Q 0.71
//   Filter 3: OFF PK Fc 1000 Hz Gain 0.0 dB Q 1.00
//
// Kinds read: PK (also PEQ), LSC and LS, HSC and HS (Q 0.71 when none is
// given), NO, BP, AP, LP and LPQ, HP and HPQ (Q 0.71 when none is given);
// "BW Oct n" may stand in place of "Q". Lines starting with "#" and blank
// lines are skipped. Every filter is one 96 kHz band of the unit.
//
// Importing puts each filter on the nearest unit step. A text with more
// filters switched on than the unit has bands, or with a kind the unit
// lacks (a first-order shelf, a shelf of another slope), cannot be taken
// filter by filter: the fitting form fits the text's whole curve into the
// bands instead (FitFilterText).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/peq_fit.h"

struct TextFilter {
    bool on = true;
    int type = FilterPeq; // the unit's FilterType for the text's kind
    double hz = 1000.0;
    double gainDb = 0.0;
    double q = 0.7071;
    int line = 0;
};

enum class FilterTextStatus {
    Ok,
    Empty,          // no filter lines
    BadLine,        // a line that is neither a preamp nor a filter
    BadValue,       // a frequency, Q or bandwidth of 0 or below, or not finite
    KindNotOnUnit,  // a filter kind the unit has no band for
    TooManyFilters, // more filters switched on than the unit's bands
};

struct FilterTextRead {
    FilterTextStatus status = FilterTextStatus::Ok;
    int line = 0;     // the line at fault
    std::string kind; // for KindNotOnUnit: the kind as written
    std::optional<double> preampDb;
    std::vector<TextFilter> filters;
    bool Ok() const { return status == FilterTextStatus::Ok; }
};

// Reads the text; TooManyFilters is not judged here (the fitting form takes
// any number).
FilterTextRead ReadFilterText(std::string_view text);

// The words for a refusal (English, UTF-8), naming the line and kind where
// there are some, and for TooManyFilters and KindNotOnUnit the fitting form.
std::string FilterTextErrorText(const FilterTextRead& read);

// The text of an output's eight bands with the unit's exact values
// (bypassed bands OFF; a band whose type has no text form is written as a
// comment and an OFF filter) and its output gain as the preamp.
std::string WriteFilterText(const OutputPathParams& output);

struct FilterImport {
    FilterTextStatus status = FilterTextStatus::Ok;
    std::array<PeqBandParams, kUnitBands> bands{};
    // Largest difference in dB, 20 Hz .. 20 kHz, between the bands as the
    // unit realises them and the text's filters designed at their exact values.
    double largestDifferenceDb = 0.0;
};

// Each filter on the nearest unit step, in order; bands beyond the text's
// filters become flat and bypassed. OFF filters are left out first when
// there are more than eight lines. The preamp is not applied (the output
// gain is the installer's, not a PC equaliser's headroom).
FilterImport ImportFilterText(const FilterTextRead& text);

// The fitting form: the text's whole curve (its ON filters at their exact
// values) fitted into the unit's eight bands, peaks and shelves, with as
// much boost as the text itself uses (at least the fit's default). Its
// largest difference is taken with the mean level difference removed, as
// the fit scores it.
FilterImport FitFilterText(const FilterTextRead& text);
