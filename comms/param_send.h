#pragma once
// Sending parameter groups to the unit: one write frame per group, built
// from the values of a preset record, framed and acknowledged over the
// serial link.
#include <cstdint>
#include <vector>

#include "document/param_sink.h"
#include "document/preset_record.h"

class CKorvelerDoc;
class SerialLink;

// Bytes 4..L-1 of the write frame for any group of preset, RecallPreset
// included (its preset number a goes out as one unpacked byte). frame must
// hold kMaxWriteFrameBytes. Returns L, or 0 when the group produces no frame.
int BuildWriteFrameBody(const PresetRecord& preset, ParamGroup group, int a, int b, std::uint8_t* frame);

// The whole write frame (start byte, length, unitTypeCode in byte 3, body,
// checksum) as it goes on the line or into a build file; empty when the group
// produces no frame.
std::vector<std::uint8_t> BuildWriteFrame(const PresetRecord& preset, ParamGroup group, int a, int b, int unitTypeCode);

// The StorePreset frame of preset for unit slot `slot`, with unitTypeCode in
// byte 3: all a store or a build file needs of a preset, from its values.
std::vector<std::uint8_t> BuildStoreFrame(const PresetRecord& preset, int slot, int unitTypeCode);

// The record the live edits of doc go out from: its current preset.
PresetRecord CurrentRecord(const CKorvelerDoc& doc);

// Sends one group of preset while the link is ready (a connection type set,
// unit on line, port open) and returns true only when the unit acknowledged
// it. Off line nothing is built or sent. Never shows a message.
bool SendParamGroup(SerialLink& link, const PresetRecord& preset, ParamGroup group, int a, int b);
