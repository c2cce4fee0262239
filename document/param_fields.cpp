/*
 * Maps each channel field to the unit's parameter groups it feeds, and turns two versions of a
 * channel into the list of groups to send. GroupsOfField is the table, and FieldOfEdit maps an
 * edit kind to its field. GroupsForChange walks every field through the same channel-field table,
 * gathers each differing field's groups once, then orders them by SendRank.
 */
#include "document/param_fields.h"

#include <algorithm>
#include <array>

// The spans view static arrays, so they outlive the call; Unsent, and any value not listed, give
// an empty span, so nothing is sent.
std::span<const ParamGroup> GroupsOfField(ChannelField field)
{
    // The limiter attack follows the high-pass corner; mute and polarity
    // travel in the gain group.
    static constexpr std::array<ParamGroup, 2> kHighPassFreq = {ParamGroup::HighPass, ParamGroup::LimiterTimes};
    static constexpr std::array<ParamGroup, 1> kHighPass = {ParamGroup::HighPass};
    static constexpr std::array<ParamGroup, 1> kLowPass = {ParamGroup::LowPass};
    static constexpr std::array<ParamGroup, 1> kPeq = {ParamGroup::PeqBandGroup};
    static constexpr std::array<ParamGroup, 1> kGain = {ParamGroup::Gain};
    static constexpr std::array<ParamGroup, 1> kDelay = {ParamGroup::Delay};
    static constexpr std::array<ParamGroup, 1> kLimiterLevel = {ParamGroup::LimiterLevel};
    switch (field) {
    case ChannelField::HighPassFreq: return kHighPassFreq;
    case ChannelField::HighPassType: return kHighPass;
    case ChannelField::LowPassFreq:
    case ChannelField::LowPassType: return kLowPass;
    case ChannelField::PeqBand: return kPeq;
    case ChannelField::Gain:
    case ChannelField::Flags: return kGain;
    case ChannelField::Delay: return kDelay;
    case ChannelField::LimiterLevel: return kLimiterLevel;
    case ChannelField::Unsent: return {};
    }
    return {};
}

ChannelField FieldOfEdit(EditKind kind)
{
    switch (kind) {
    case EditKind::HighPassFreq: return ChannelField::HighPassFreq;
    case EditKind::HighPassType: return ChannelField::HighPassType;
    case EditKind::LowPassFreq: return ChannelField::LowPassFreq;
    case EditKind::LowPassType: return ChannelField::LowPassType;
    case EditKind::PeqFreq:
    case EditKind::PeqFreqGain:
    case EditKind::PeqGain:
    case EditKind::PeqWidth:
    case EditKind::PeqBypass:
    case EditKind::PeqType: return ChannelField::PeqBand;
    case EditKind::Gain: return ChannelField::Gain;
    case EditKind::Mute:
    case EditKind::Invert: return ChannelField::Flags;
    case EditKind::Delay: return ChannelField::Delay;
    case EditKind::LimiterLevel: return ChannelField::LimiterLevel;
    // Every edit kind not listed above maps to Unsent.
    default: return ChannelField::Unsent;
    }
}

namespace {

// Position of a group in a whole-preset send; the gain goes last so that an
// output is not loud before its filters are in place.
int SendRank(ParamGroup g)
{
    switch (g) {
    case ParamGroup::Delay: return 0;
    case ParamGroup::HighPass: return 1;
    case ParamGroup::LowPass: return 2;
    case ParamGroup::PeqBandGroup: return 3;
    case ParamGroup::LimiterTimes: return 4;
    case ParamGroup::LimiterLevel: return 5;
    case ParamGroup::Gain: return 6;
    default: return 7;
    }
}

} // namespace

std::vector<FieldGroup> GroupsForChange(const ChannelSettings& before, const ChannelSettings& after, int ch,
                                        int bandsInUse)
{
    std::vector<FieldGroup> out;
    // Duplicates are judged on group, channel and band together: a change to both Gain and Flags
    // yields one Gain entry, while two changed bands each keep their own PeqBandGroup entry.
    auto add = [&](ChannelField field, int band) {
        for (ParamGroup g : GroupsOfField(field)) {
            const FieldGroup fg{g, ch, band};
            if (std::find(out.begin(), out.end(), fg) == out.end())
                out.push_back(fg);
        }
    };
    // Bands from this index on are never compared: with 8 bands in use, a change only in band 10
    // yields no group.
    const int bands = std::clamp(bandsInUse, 0, kBandCount);
    ForEachChannelField(
        [&](auto member, ChannelField field) {
            // Fields outside the bands carry band -1.
            if (before.*member != after.*member)
                add(field, -1);
        },
        [&] {
            for (int b = 0; b < bands; ++b)
                if (before.peq[b] != after.peq[b])
                    add(ChannelField::PeqBand, b);
        });
    // The sort is stable, so entries of equal rank keep their order and bands stay in ascending
    // order. Example: delay and high-pass frequency both changed give Delay, HighPass,
    // LimiterTimes.
    std::stable_sort(out.begin(), out.end(),
                     [](const FieldGroup& x, const FieldGroup& y) { return SendRank(x.group) < SendRank(y.group); });
    return out;
}
