#pragma once
// An output of a preset record as values for the measurement fit and the
// filter text, read and written by record and channel, never through the
// document's current preset.
#include <array>

#include "document/preset_record.h"
#include "dsp/realised_response.h"

// The whole signal path of one stored channel: crossover, the first
// bandsInUse bands (the rest ignored, at most the 12 stored), gain, mute,
// polarity and delay.
OutputPathParams OutputPathOfSettings(const ChannelSettings& cs, int bandsInUse);

// Puts the unit's eight bands into a stored channel; every other field,
// bands 9..12 included, stays as it is.
void SetUnitBands(ChannelSettings& cs, const std::array<PeqBandParams, kUnitBands>& bands);
