#pragma once
// The undo history of the preset document. Each entry keeps the whole preset
// records an edit changed, before and after (a record is about 1 KB, so whole
// records cost little and restore every byte the file writes).
//
// One gesture is one entry: while a gesture is open, a change with the same
// key as the last entry (the same kind of edit on the same output, band and
// record) is merged into it, so a handle dragged through a hundred mouse
// moves or a field typed into comes back in one step. The windows close the
// gesture when a mouse button goes down or up, the focus moves or Enter is
// pressed; a change with another key starts an entry of its own anyway.
#include "document/preset_record.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class EditKind {
    HighPassFreq,
    HighPassType,
    LowPassFreq,
    LowPassType,
    PeqFreq,
    PeqFreqGain, // a handle dragged on the graph
    PeqGain,
    PeqWidth,
    PeqBypass,
    PeqType,
    Gain,
    Mute,
    Invert,
    Delay,
    LimiterLevel,
    Name,
    Notes,
    SpareText,
    PastePreset,
    PasteChannel,
    Reorder,
    FitBands, // a PEQ fit or a filter text: the eight bands of an output at once
};

// What an edit was made on. output and band are 0-based (-1: none); slot is
// the tree position named in the menu text (-1: none); record is the preset
// record changed (-1: any, as a reorder touches every record).
struct EditKey {
    EditKind kind = EditKind::Gain;
    int output = -1;
    int band = -1;
    int slot = -1;
    int record = -1;

    bool operator==(const EditKey&) const = default;
};

// The menu name of an edit: "Move PEQ 3", "Output 1 Gain", "Paste to Preset 4".
std::string EditName(const EditKey& key);

struct RecordChange {
    int record = 0;
    PresetRecord before;
    PresetRecord after;
};

struct EditEntry {
    EditKey key;
    std::vector<RecordChange> changes;
};

class CEditHistory {
public:
    // Entries kept; the oldest go first. At about 20 KB for an entry of one
    // record this bounds the history near 10 MB even for reorders.
    static constexpr std::size_t kMaxEntries = 500;

    // Adds the changes of one edit (records whose before and after are equal
    // are dropped; nothing left means nothing happened). Merges into the last
    // entry while the gesture is open and the key is the same; otherwise
    // starts an entry, dropping every entry that could be redone.
    void Record(const EditKey& key, std::vector<RecordChange> changes);
    // Ends the gesture: the next change starts an entry of its own.
    void CloseGesture() { m_open = false; }

    bool CanUndo() const { return m_position > 0; }
    bool CanRedo() const { return m_position < m_entries.size(); }
    // The entry Undo or Redo would apply, or nullptr.
    const EditEntry* NextUndo() const;
    const EditEntry* NextRedo() const;
    // Steps back (forward) and returns the entry to restore the "before"
    // ("after") records of; nullptr when there is nothing to undo (redo).
    const EditEntry* Undo();
    const EditEntry* Redo();

    // "Undo Move PEQ 3", or "Undo" with nothing to undo; the same for Redo.
    std::string UndoText() const;
    std::string RedoText() const;

    // Forgets every entry. atSavePoint: the document now equals its file (New,
    // Open); otherwise no state reachable by undo is the saved one.
    void Clear(bool atSavePoint);
    // The document as it is now is the one on disk.
    void MarkSaved();
    bool AtSavePoint() const { return m_savedAt == static_cast<long>(m_position); }

    // Called whenever what Undo or Redo would do changes (a new entry, a
    // step, a clear), so menu texts can follow; not for each merged move.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);

    std::size_t Size() const { return m_entries.size(); }
    std::size_t Position() const { return m_position; }

private:
    std::vector<EditEntry> m_entries;
    // Entries before m_position are applied; those from it on can be redone.
    std::size_t m_position = 0;
    // The position that matches the file; -1 when no reachable one does.
    long m_savedAt = 0;
    bool m_open = false;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_nextListener = 1;

    void Notify() const;
};
