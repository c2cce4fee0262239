#pragma once
// Which parameter groups each field of a channel feeds on the unit. The
// setters send the groups of the field they store; undo and redo send the
// groups of every field that differs between the restored channel and the
// one shown before, so both follow this one table.
#include "document/edit_history.h"
#include "document/param_sink.h"
#include "document/preset_record.h"

#include <span>
#include <vector>

std::span<const ParamGroup> GroupsOfField(ChannelField field);

// The field a setter's edit stores into (every setter edits one field of
// one output); Unsent for edits of a whole preset or of its texts.
ChannelField FieldOfEdit(EditKind kind);

// One group for output ch (0-based) and band (0-based, -1 for none), in the
// document's numbering; the sink takes them 1-based.
struct FieldGroup {
    ParamGroup group;
    int ch;
    int band;
    bool operator==(const FieldGroup&) const = default;
};

// The groups that bring the unit's output ch from `before` to `after`, each
// once, in the order a whole preset goes out (delay, crossover, bands,
// limiter, gain last). Bands from bandsInUse on reach no unit and are left out.
std::vector<FieldGroup> GroupsForChange(const ChannelSettings& before, const ChannelSettings& after, int ch,
                                        int bandsInUse);
