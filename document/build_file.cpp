/*
 * Builds the preset build file: a 32-byte header, one store frame per chosen slot from the
 * caller's builder, then 8 bytes of 0xFF. WriteBuildFile checks first that every chosen slot names
 * a record, then saves the image from BuildFileBytes through the atomic save. The signature table
 * is assembled once from a tag and a per-type digit, and BuildFileSignature packs an entry so that
 * PutLe32 writes its bytes back in table order.
 */
#include "document/build_file.h"

#include "base/safe_save.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"

namespace {

// Bits from kPresetCount up are cleared by this mask.
constexpr unsigned kSlotMask = (1u << kPresetCount) - 1;

// Pieces the signature table is assembled from: a common tag and a per-type digit.
constexpr std::uint8_t kSignatureTag = 'K';
constexpr std::uint8_t kSignatureDigits[2] = {'2', '3'};

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

const std::array<std::uint8_t, 8>& BuildFileSignatureTable()
{
    static const std::array<std::uint8_t, 8> table = [] {
        std::array<std::uint8_t, 8> t{};
        // Each four-byte entry is the tag, the type's digit and two '0' characters.
        for (int k = 0; k < 2; ++k) {
            t[static_cast<std::size_t>(4 * k)] = kSignatureTag;
            t[static_cast<std::size_t>(4 * k + 1)] = kSignatureDigits[k];
            t[static_cast<std::size_t>(4 * k + 2)] = '0';
            t[static_cast<std::size_t>(4 * k + 3)] = '0';
        }
        return t;
    }();
    return table;
}

std::uint32_t BuildFileSignature(int unitTypeCode)
{
    const auto& t = BuildFileSignatureTable();
    // Only the KV300 code picks the second entry; every other code gets the first.
    const std::size_t at = unitTypeCode == kUnitTypeKV300 ? 4 : 0;
    return static_cast<std::uint32_t>(t[at]) | (static_cast<std::uint32_t>(t[at + 1]) << 8) |
           (static_cast<std::uint32_t>(t[at + 2]) << 16) | (static_cast<std::uint32_t>(t[at + 3]) << 24);
}

std::vector<std::uint8_t> BuildFileBytes(const CKorvelerDoc& doc, unsigned mask, const StoreFrameBuilder& storeFrame)
{
    // Bits beyond the slots are dropped before they reach the header or the loop.
    mask &= kSlotMask;
    std::vector<std::uint8_t> bytes(kBuildFileHeaderBytes, 0);
    PutLe32(&bytes[8], BuildFileSignature(doc.UnitType()));
    bytes[12] = static_cast<std::uint8_t>(doc.UnitType() & 0xFF);
    // Low byte of the mask at 16, high byte at 17; mask 5 gives 0x05 and 0x00.
    bytes[16] = static_cast<std::uint8_t>(mask & 0xFF);
    bytes[17] = static_cast<std::uint8_t>(mask >> 8);

    // A slot that names no record (WriteBuildFile refuses those) takes the
    // record before it, as it always has.
    int record = doc.currentPreset;
    for (int s = 0; s < kPresetCount; ++s) {
        if (!(mask & (1u << s)))
            continue;
        // A slot with no record reuses the last one used, or currentPreset if none came before:
        // slots 0 and 3 with records 4 and -1 both get record 4.
        if (doc.RecordOfSlot(s) >= 0)
            record = doc.RecordOfSlot(s);
        const std::vector<std::uint8_t> frame = storeFrame(doc.GetPresetRecord(record), s, doc.UnitType());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    bytes.insert(bytes.end(), kBuildFileEndBytes, 0xFF);
    return bytes;
}

BuildFileResult WriteBuildFile(const CKorvelerDoc& doc, unsigned mask, const std::string& path,
                               const StoreFrameBuilder& storeFrame)
{
    BuildFileResult result;
    // A slot whose table entry names no record would otherwise be built from
    // whatever record is current.
    for (int slot = 0; slot < kPresetCount; ++slot) {
        // The same mask cut as BuildFileBytes, so a bit beyond the slots cannot fail this check.
        if ((mask & kSlotMask & (1u << slot)) && doc.RecordOfSlot(slot) < 0) {
            result.message = doc.SlotWithoutRecordText(slot);
            return result;
        }
    }
    const SaveResult saved = SaveFileAtomically(path, BuildFileBytes(doc, mask, storeFrame));
    if (!saved.Ok()) {
        result.message = "An unexpected error occurred while accessing " + path + ".\n" + SaveFailureText(saved) + ".";
        return result;
    }
    result.ok = true;
    return result;
}
