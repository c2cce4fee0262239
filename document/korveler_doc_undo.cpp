// The document's undo history: every change of preset data is recorded
// under an edit scope, and undo and redo put whole records back and send the
// parameter groups that changed while the unit is on line.
#include "document/korveler_doc.h"

#include "document/param_fields.h"
#include "base/unit_type.h"

CKorvelerDoc::EditScope::EditScope(CKorvelerDoc& doc, const EditKey& key)
    : m_doc(doc), m_key(key), m_outer(doc.m_editDepth++ == 0)
{
    if (!m_outer)
        return;
    // A reorder rewrites the slot entries of every record.
    for (int r = 0; r < kPresetCount; ++r)
        if (key.record < 0 || key.record == r)
            m_changes.push_back(RecordChange{r, doc.GetPresetRecord(r), {}});
}

CKorvelerDoc::EditScope::~EditScope()
{
    --m_doc.m_editDepth;
    if (!m_outer)
        return;
    for (RecordChange& c : m_changes)
        c.after = m_doc.GetPresetRecord(c.record);
    m_doc.m_history.Record(m_key, std::move(m_changes));
}

EditKey CKorvelerDoc::CurrentKey(EditKind kind, int ch, int band) const
{
    return EditKey{kind, ch, band, SlotOfCurrentPreset(), currentPreset};
}

EditKey CKorvelerDoc::TextKey(EditKind kind, int record) const
{
    int slot = -1;
    for (int s = 0; s < kPresetCount; ++s)
        if (presetOrder[s] == record)
            slot = s;
    return EditKey{kind, -1, -1, slot, record};
}

void CKorvelerDoc::SetModifiedFlag(bool modified)
{
    CDocumentBase::SetModifiedFlag(modified);
    if (!modified)
        m_history.MarkSaved();
}

bool CKorvelerDoc::Undo()
{
    const EditEntry* entry = m_history.Undo();
    if (!entry)
        return false;
    ApplyEntry(*entry, true);
    return true;
}

bool CKorvelerDoc::Redo()
{
    const EditEntry* entry = m_history.Redo();
    if (!entry)
        return false;
    ApplyEntry(*entry, false);
    return true;
}

void CKorvelerDoc::ApplyEntry(const EditEntry& entry, bool undo)
{
    IParamSink* sink = m_sink;
    const bool online = sink && sink->UnitOnline();
    std::vector<FieldGroup> groups;
    for (const RecordChange& c : entry.changes) {
        const PresetRecord& target = undo ? c.before : c.after;
        // The unit plays the current preset, and only outputs 1 and 2.
        if (online && c.record == currentPreset) {
            const PresetRecord shown = GetPresetRecord(c.record);
            for (int ch = 0; ch < 2; ++ch)
                for (const FieldGroup& g : GroupsForChange(shown.channel[ch], target.channel[ch], ch, m_peqBandsInUse))
                    groups.push_back(g);
        }
        SetPresetRecord(c.record, target);
    }
    // Sent once every record holds its restored values: the delay group
    // carries both outputs' delays.
    bool delaySent = false;
    for (const FieldGroup& g : groups) {
        if (g.group == ParamGroup::Delay && std::exchange(delaySent, true))
            continue;
        Send(g.group, g.ch, g.band);
    }
    SetModifiedFlag(!m_history.AtSavePoint());
    UpdateAllViews(nullptr);
}
