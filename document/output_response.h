#pragma once
// The response of one output of the current preset, read from the document
// for the shared response table: what the output page and the printed
// report both need.
#include "dsp/realised_response.h"
#include "dsp/response.h"

class CKorvelerDoc;

// Crossover stages of channel ch of the current preset.
CrossoverParams CrossoverOf(const CKorvelerDoc& doc, int ch);

// Everything the response of channel ch of the current preset depends on:
// its crossover and its first peqBandsInUse bands (at most the 12 stored).
OutputResponseParams OutputParamsOf(const CKorvelerDoc& doc, int ch);

// The whole signal path of channel ch of the current preset as the unit runs
// it: OutputParamsOf with the channel's gain, mute, polarity and delay.
OutputPathParams OutputPathOf(const CKorvelerDoc& doc, int ch);

// Fills one column of table with the whole response of channel ch, the way
// the printed report computes it into its column 10: cleared to flat, then
// the high-pass, the low-pass and every band in use accumulated.
void ComputeOutputColumns(const CKorvelerDoc& doc, int ch, ResponseTable& table,
                          int column = ResponseTable::kColumnReportTotal);
