#pragma once
// The rack jobs whose frames come from the presets of a document: a preset
// to every unit's live settings, presets into their preset memories, and a
// recall. Each runs on one unit's thread through RunRack and is made of the
// runner's steps (rack_runner.h).
#include <vector>

#include "comms/rack_runner.h"

class CKorvelerDoc;
class SerialLink;

// The preset at slot of doc, from its record's values, to the unit's live settings: 29 frames.
RackJobResult RackSend(SerialLink& link, CKorvelerDoc& doc, int slot);
// The presets at positions (ascending slots) into the unit's preset memories. A slot
// not acknowledged, or an identify that fails, ends the run there.
RackJobResult RackStore(SerialLink& link, CKorvelerDoc& doc, const std::vector<int>& positions);
// The unit switches to its stored preset number (1..10).
RackJobResult RackRecall(SerialLink& link, int number);

// The store frames of the presets at positions (ascending slots), made on the
// thread that owns the document, for RackStoreFrames.
std::vector<RackStoreFrame> MakeRackStoreFrames(CKorvelerDoc& doc, const std::vector<int>& positions);
