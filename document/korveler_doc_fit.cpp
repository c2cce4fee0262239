// Setting an output's eight bands at once, as a fit or a filter text does.
#include "document/korveler_doc.h"

#include "document/output_fit.h"
#include "base/unit_type.h"

void CKorvelerDoc::SetUnitBandsOf(int record, int ch, const std::array<PeqBandParams, kUnitBands>& bands)
{
    if (record < 0 || record >= kPresetCount || ch < 0 || ch >= kChannelCount)
        return;
    // A step of its own: never merged with the edit before or after it.
    m_history.CloseGesture();
    {
        const EditScope edit(*this, EditKey{EditKind::FitBands, ch, -1, -1, record});
        ChannelSettings cs = GetChannelSettings(record, ch);
        const ChannelSettings before = cs;
        SetUnitBands(cs, bands);
        SetChannelSettings(record, ch, cs);
        // The unit plays the current preset: only its changed bands go out.
        if (record == currentPreset)
            for (int b = 0; b < kUnitBands; ++b)
                if (!(before.peq[b] == cs.peq[b]))
                    SendField(ChannelField::PeqBand, ch, b);
        SetModifiedFlag();
    }
    m_history.CloseGesture();
}
