// Arbitrary bytes as a .kvx file. Reading must never touch memory outside
// the document's arrays, and a file that is refused must leave the document
// and the program-wide values exactly as they were: never half loaded.
// Whatever a file loads is written back whole, and the writer and the reader
// must agree on every field: the written file reads back to the same arrays.
//
// The checks compare the document's arrays directly rather than saved
// images: writing a file costs more than reading one, most inputs are refused
// and then need no save at all, and the comparison holds the writer to the
// values that were read, not merely to its own earlier output.
#include "document/korveler_doc.h"
#include "document/kvx_file.h"
#include "base/unit_type.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A document whose every record differs from the defaults, so a partial
// load would show.
const CKorvelerDoc& Seed()
{
    static const CKorvelerDoc seed = [] {
        CKorvelerDoc d;
        for (int p = 0; p < kPresetCount; ++p) {
            d.SetName(p, "seed " + std::to_string(p));
            d.spareValue[p] = 1000 + p;
            for (int c = 0; c < kChannelCount; ++c) {
                d.channel[p][c].delay = std::uint16_t(p * 10 + c);
                d.channel[p][c].peq[kBandCount - 1].gain = std::int16_t(-p);
            }
        }
        d.SetModifiedFlag(false);
        return d;
    }();
    return seed;
}

// A document that shares no field value with anything read or seeded: a
// written file read into it must replace every byte of every array, so a
// field the writer leaves out or the reader skips keeps this pattern and shows.
const CKorvelerDoc& Scrambled()
{
    static const CKorvelerDoc scrambled = [] {
        CKorvelerDoc d = Seed();
        const auto fill = [](auto& array) { std::memset(&array, 0xA5, sizeof array); };
        fill(d.spareText);
        fill(d.notes);
        fill(d.name);
        fill(d.presetOrder);
        fill(d.spareValue);
        fill(d.channel);
        return d;
    }();
    return scrambled;
}

template <class T> bool Same(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Field by field: a channel record has padding bytes no file fills.
bool SameChannels(const CKorvelerDoc& a, const CKorvelerDoc& b)
{
    for (int p = 0; p < kPresetCount; ++p)
        for (int c = 0; c < kChannelCount; ++c)
            if (!(a.channel[p][c] == b.channel[p][c]))
                return false;
    return true;
}

// Every array a .kvx record fills, byte for byte.
bool SameRecords(const CKorvelerDoc& a, const CKorvelerDoc& b)
{
    return Same(a.spareText, b.spareText) && Same(a.notes, b.notes) && Same(a.name, b.name) &&
           Same(a.presetOrder, b.presetOrder) && Same(a.spareValue, b.spareValue) && SameChannels(a, b);
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::uint16_t WordAt(const std::uint8_t* data, std::size_t offset)
{
    return std::uint16_t(data[offset] | (data[offset + 1] << 8));
}

// A version-5901 file with the full counts is what every save writes: such
// a file must come back byte for byte, the texts' bytes after their
// terminators included.
bool IsFullFile(const std::uint8_t* data, std::size_t size)
{
    return size >= kKvxFileBytes && WordAt(data, 0) == kKvxVersion && WordAt(data, 4) == kPresetCount &&
           WordAt(data, 6) == kChannelCount && WordAt(data, 8) == kBandCount && WordAt(data, 10) == 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CKorvelerDoc doc;
    doc = Seed();
    doc.SetUnitType(1234);
    doc.SetPeqBandsInUse(77);

    const KvxReadStatus status = doc.LoadFromBytes(data, size);
    Check(doc.currentPreset == Seed().currentPreset);
    Check(!doc.IsModified());
    if (status != KvxReadStatus::Ok) {
        Check(SameRecords(doc, Seed()));
        Check(doc.UnitType() == 1234 && doc.PeqBandsInUse() == 77);
        return 0;
    }
    Check(doc.PeqBandsInUse() >= 0 && doc.PeqBandsInUse() <= kBandCount);

    // Whatever was read is written back whole and reads again to the same
    // arrays (into a document holding none of the values, so a field the
    // writer drops or the reader skips shows).
    const std::vector<std::uint8_t> saved = doc.SaveToBytes();
    Check(saved.size() == kKvxFileBytes);
    // A file that set every field is itself the reference for the bytes.
    if (IsFullFile(data, size))
        Check(std::memcmp(saved.data(), data, kKvxFileBytes) == 0);
    const int typeRead = doc.UnitType();
    static CKorvelerDoc again;
    again = Scrambled();
    Check(again.LoadFromBytes(saved.data(), saved.size()) == KvxReadStatus::Ok);
    Check(SameRecords(again, doc));
    Check(again.UnitType() == typeRead);
    Check(again.PeqBandsInUse() == kBandCount - 2 * 2);
    return 0;
}
