#pragma once
// The preset build file: chosen presets as the very store frames that would
// put them into the unit's preset memories, for loading later without this
// program. Layout (little-endian):
//   0   8  zero
//   8   4  unit-type signature (KV200 or KV300)
//   12  1  the document's unit type (49 or 50), then 3 zero bytes
//   16  2  slot mask: bit s set when slot s (0..9) is in the file
//   18 14  zero
//   32  …  one store frame (741 bytes) per slot in the mask, slots ascending
//   end-8  8 bytes 0xFF
// The document does not know the unit protocol, so the caller hands in the
// function that builds a slot's store frame from a preset record.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/preset_record.h"

class CKorvelerDoc;

constexpr std::size_t kBuildFileHeaderBytes = 32;
constexpr std::size_t kBuildFileEndBytes = 8;
constexpr const char* kBuildFileDefaultName = "Preset_0001.bin";

// The two four-byte signatures as they appear in a file: first the KV200
// value, then the KV300 value ("K200" and "K300" in a hex dump).
const std::array<std::uint8_t, 8>& BuildFileSignatureTable();
// The signature value for a unit type: KV300 for 50, KV200 for anything else.
std::uint32_t BuildFileSignature(int unitTypeCode);

// Builds the complete store frame of preset for unit slot `slot`, for a
// unit of type unitTypeCode.
using StoreFrameBuilder =
    std::function<std::vector<std::uint8_t>(const PresetRecord& preset, int slot, int unitTypeCode)>;

// The file image for the slots in mask (bits above 9 are ignored), with the
// document's unit type. Each slot's frame is built from record
// presetOrder[slot]; the document is read only.
std::vector<std::uint8_t> BuildFileBytes(const CKorvelerDoc& doc, unsigned mask, const StoreFrameBuilder& storeFrame);

struct BuildFileResult {
    bool ok = false;
    std::string message; // UTF-8 text for the user when !ok
};

// Writes the image to path (UTF-8) through the one save routine, so a failed
// write leaves any earlier file untouched; the message ends with the reason.
BuildFileResult WriteBuildFile(const CKorvelerDoc& doc, unsigned mask, const std::string& path,
                               const StoreFrameBuilder& storeFrame);
