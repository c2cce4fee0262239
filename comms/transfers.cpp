/*
 * Makes the document take the type its unit reported, builds the fixed group order that brings the
 * unit to the current preset, and finds positions whose names a unit cannot keep. The order is
 * built once and shared by every caller.
 */
#include "comms/transfers.h"

#include "comms/param_send.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"
#include "document/preset_ranges.h"
#include "dsp/scales.h"

std::optional<UnitTypeChange> DocumentFollowsUnit(SerialLink& link, CKorvelerDoc& doc)
{
    AdoptReportedUnitType(link);
    const std::optional<int> reported = link.ReportedUnitType();
    // No type reported (no complete identify reply) or the same type: the document is left
    // untouched and not marked modified.
    if (!reported || *reported == doc.UnitType())
        return std::nullopt;
    // The change is taken before SetUnitType so that before still holds the document's old type.
    const UnitTypeChange change{doc.UnitType(), *reported};
    doc.SetUnitType(*reported);
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr);
    return change;
}

const std::vector<GroupCall>& CurrentPresetSequence()
{
    static const std::vector<GroupCall> sequence = [] {
        std::vector<GroupCall> s = {
            {ParamGroup::GainZero, 1, 0}, {ParamGroup::GainZero, 2, 0}, {ParamGroup::Delay, 0, 0}};
        // With 8 bands each output adds 12 groups: 3 + 2 × 12 + 2 = 29 frames.
        for (int out = 1; out <= 2; ++out) {
            s.push_back({ParamGroup::HighPass, out, 0});
            s.push_back({ParamGroup::LowPass, out, 0});
            for (int band = 1; band <= kUnitBands; ++band)
                s.push_back({ParamGroup::PeqBandGroup, out, band});
            s.push_back({ParamGroup::LimiterTimes, out, 0});
            s.push_back({ParamGroup::LimiterLevel, out, 0});
        }
        s.push_back({ParamGroup::Gain, 1, 0});
        s.push_back({ParamGroup::Gain, 2, 0});
        return s;
    }();
    return sequence;
}

std::vector<int> MisfitNamePositions(const CKorvelerDoc& doc, const std::vector<int>& positions)
{
    std::vector<int> misfits;
    for (const int p : positions) {
        // A slot with no record (negative) is skipped rather than reported as a misfit.
        const int record = doc.RecordOfSlot(p);
        if (record >= 0 && !NameFitsUnit(doc.GetNamePtr(record)))
            misfits.push_back(p);
    }
    return misfits;
}
