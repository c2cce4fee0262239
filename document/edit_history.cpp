/*
 * Builds menu names for edit keys and keeps a linear undo list of record snapshots with a cursor,
 * m_position. Record drops changes that restore nothing. While the gesture is open and the cursor
 * is at the end, it merges into the last entry; otherwise it cuts off the redo tail, appends, and
 * trims the oldest entry beyond kMaxEntries. Undo and Redo only move the cursor and return the
 * entry; the caller restores its before or after records. m_savedAt follows the cursor value that
 * matches the file, shifting or becoming -1 as entries are trimmed or cut.
 */
#include "document/edit_history.h"

#include <algorithm>

namespace {

// Turns a 0-based index into 1-based text: Numbered("PEQ ", 2) gives "PEQ 3".
std::string Numbered(const char* text, int zeroBased) { return text + std::to_string(zeroBased + 1); }

std::string OutputField(int output, const char* field) { return Numbered("Output ", output) + " " + field; }

std::string BandField(int band, const char* field) { return Numbered("PEQ ", band) + " " + field; }

// A change whose before equals its after would restore nothing on undo or redo.
bool Unchanged(const RecordChange& c) { return c.before == c.after; }

} // namespace

std::string EditName(const EditKey& key)
{
    switch (key.kind) {
    case EditKind::HighPassFreq: return OutputField(key.output, "HighPass Frequency");
    case EditKind::HighPassType: return OutputField(key.output, "HighPass Slope");
    case EditKind::LowPassFreq: return OutputField(key.output, "LowPass Frequency");
    case EditKind::LowPassType: return OutputField(key.output, "LowPass Slope");
    case EditKind::PeqFreq: return BandField(key.band, "Frequency");
    case EditKind::PeqFreqGain: return Numbered("Move PEQ ", key.band);
    case EditKind::PeqGain: return BandField(key.band, "Gain");
    case EditKind::PeqWidth: return BandField(key.band, "Width");
    case EditKind::PeqBypass: return BandField(key.band, "Flat");
    case EditKind::PeqType: return BandField(key.band, "Type");
    case EditKind::Gain: return OutputField(key.output, "Gain");
    case EditKind::Mute: return OutputField(key.output, "Mute");
    case EditKind::Invert: return OutputField(key.output, "Polarity");
    case EditKind::Delay: return OutputField(key.output, "Delay");
    case EditKind::LimiterLevel: return OutputField(key.output, "Limiter Level");
    // Slots are shown from 0, as the tree and its context menu number them.
    case EditKind::Name: return "Rename Preset " + std::to_string(key.slot);
    case EditKind::Notes: return "Notes of Preset " + std::to_string(key.slot);
    case EditKind::SpareText: return "Text of Preset " + std::to_string(key.slot);
    case EditKind::PastePreset: return "Paste to Preset " + std::to_string(key.slot);
    case EditKind::PasteChannel: return Numbered("Paste to Channel ", key.output);
    case EditKind::Reorder: return "Move Preset " + std::to_string(key.slot);
    case EditKind::FitBands: return Numbered("Fit PEQ of Output ", key.output);
    }
    // Reached only for a kind outside the enumerators, giving an empty name.
    return {};
}

void CEditHistory::Record(const EditKey& key, std::vector<RecordChange> changes)
{
    // Filtering first means an edit that stores the value already there touches neither the
    // entries nor the listeners.
    std::erase_if(changes, Unchanged);
    if (changes.empty())
        return;

    // Merging needs an open gesture, at least one entry, no undo since it was added (cursor at the
    // end) and an equal key, record included.
    if (m_open && m_position > 0 && m_position == m_entries.size() && m_entries.back().key == key) {
        EditEntry& last = m_entries.back();
        for (RecordChange& c : changes) {
            // The first before of a record is kept and only its after moves on. Example: a
            // frequency dragged 252→260 gives before 252 and after 260; a move back to 252 sets
            // after to 252, and the change is erased below.
            auto same = std::find_if(last.changes.begin(), last.changes.end(),
                                     [&](const RecordChange& e) { return e.record == c.record; });
            if (same != last.changes.end())
                same->after = c.after;
            else
                last.changes.push_back(std::move(c));
        }
        std::erase_if(last.changes, Unchanged);
        // A handle dragged back to where it started leaves nothing to undo;
        // moving on from there starts afresh from the same state.
        if (last.changes.empty()) {
            // Dropping the emptied entry keeps the cursor at the end; Notify runs because the Undo
            // text changes.
            m_entries.pop_back();
            --m_position;
            m_open = false;
            Notify();
        }
        return;
    }

    // A new edit after undoing ends the redo branch; a save point on it is gone.
    if (m_position < m_entries.size()) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(m_position), m_entries.end());
        // A save point past the cut lay on the dropped branch and can no longer be reached.
        if (m_savedAt > static_cast<long>(m_position))
            m_savedAt = -1;
    }
    m_entries.push_back(EditEntry{key, std::move(changes)});
    ++m_position;
    m_open = true;

    // Trimming the oldest entry shifts the cursor and the save point down by one (3 becomes 2). A
    // save point of 0 was the state before the erased entry, so it becomes -1.
    if (m_entries.size() > kMaxEntries) {
        m_entries.erase(m_entries.begin());
        --m_position;
        m_savedAt = m_savedAt > 0 ? m_savedAt - 1 : -1;
    }
    Notify();
}

// The entry just before the cursor is the last one applied.
const EditEntry* CEditHistory::NextUndo() const { return CanUndo() ? &m_entries[m_position - 1] : nullptr; }

const EditEntry* CEditHistory::NextRedo() const { return CanRedo() ? &m_entries[m_position] : nullptr; }

const EditEntry* CEditHistory::Undo()
{
    // The gesture closes even when nothing can be undone, so a later edit never merges across an
    // undo attempt.
    m_open = false;
    if (!CanUndo())
        return nullptr;
    --m_position;
    Notify();
    // Returns the entry just stepped back over; its before records are the ones to restore.
    return &m_entries[m_position];
}

const EditEntry* CEditHistory::Redo()
{
    m_open = false;
    if (!CanRedo())
        return nullptr;
    ++m_position;
    Notify();
    // After the increment, position - 1 is the entry just re-applied; its after records are the
    // ones to restore.
    return &m_entries[m_position - 1];
}

std::string CEditHistory::UndoText() const
{
    const EditEntry* e = NextUndo();
    return e ? "Undo " + EditName(e->key) : "Undo";
}

std::string CEditHistory::RedoText() const
{
    const EditEntry* e = NextRedo();
    return e ? "Redo " + EditName(e->key) : "Redo";
}

void CEditHistory::Clear(bool atSavePoint)
{
    m_entries.clear();
    m_position = 0;
    // With an empty history, 0 is the only position there is, so true makes it the save point.
    m_savedAt = atSavePoint ? 0 : -1;
    m_open = false;
    Notify();
}

void CEditHistory::MarkSaved()
{
    // The saved state must stay as it is: later moves of the same drag start
    // an entry of their own.
    m_open = false;
    // No Notify: what Undo and Redo would do has not changed, only which position matches the
    // file.
    m_savedAt = static_cast<long>(m_position);
}

int CEditHistory::AddListener(std::function<void()> listener)
{
    m_listeners.emplace_back(m_nextListener, std::move(listener));
    // Ids start at 1 and only increase, so a removed id is never handed out again.
    return m_nextListener++;
}

void CEditHistory::RemoveListener(int id)
{
    // An id not present removes nothing.
    std::erase_if(m_listeners, [id](const auto& l) { return l.first == id; });
}

void CEditHistory::Notify() const
{
    // Listeners run in the order they were added.
    for (const auto& l : m_listeners)
        l.second();
}
