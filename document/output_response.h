#pragma once
// The response of one output of the current preset, read from the document
// as values: what the output page's cache, the printed report and the
// command-line tool all start from.
#include "dsp/realised_response.h"
#include "dsp/response.h"

#include <array>

class CKorvelerDoc;

// Crossover stages of channel ch of the current preset.
CrossoverParams CrossoverOf(const CKorvelerDoc& doc, int ch);

// Everything the response of channel ch of the current preset depends on:
// its crossover and its first bands in use (at most the 12 stored).
OutputResponseParams OutputParamsOf(const CKorvelerDoc& doc, int ch);

// The whole signal path of channel ch of the current preset as the unit runs
// it: OutputParamsOf with the channel's gain, mute, polarity and delay.
OutputPathParams OutputPathOf(const CKorvelerDoc& doc, int ch);

// The whole analog response of channel ch in dB on the graph's grid, as
// the printed report draws it: flat, then the high-pass, the low-pass and
// every band in use.
std::array<float, ResponseTable::kPoints> OutputTotalDb(const CKorvelerDoc& doc, int ch);
