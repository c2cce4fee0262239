// Arbitrary bytes as a .kvx file. Reading must never touch memory outside
// the document's arrays, and a file that is refused must leave the document
// and the program-wide values exactly as they were: never half loaded.
#include "document/korveler_doc.h"
#include "document/kvx_file.h"
#include "document/program_values.h"

#include <cstdint>
#include <cstdlib>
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
                d.delay[p][c] = std::uint16_t(p * 10 + c);
                d.peq.gain[p][c][kBandCount - 1] = std::int16_t(-p);
            }
        }
        d.SetModifiedFlag(false);
        return d;
    }();
    return seed;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CKorvelerDoc doc;
    doc = Seed();
    unitType = 1234;
    peqBandsInUse = 77;
    const std::vector<std::uint8_t> before = doc.SaveToBytes();

    const KvxReadStatus status = doc.LoadFromBytes(data, size);
    if (status != KvxReadStatus::Ok) {
        Check(doc.SaveToBytes() == before);
        Check(unitType == 1234 && peqBandsInUse == 77);
        return 0;
    }
    Check(peqBandsInUse >= 0 && peqBandsInUse <= kBandCount);
    Check(doc.currentPreset == Seed().currentPreset);
    Check(!doc.IsModified());

    // Whatever was read is written back whole and reads again to the same bytes.
    const std::vector<std::uint8_t> saved = doc.SaveToBytes();
    Check(saved.size() == kKvxFileBytes);
    static CKorvelerDoc again;
    again = Seed();
    Check(again.LoadFromBytes(saved.data(), saved.size()) == KvxReadStatus::Ok);
    Check(again.SaveToBytes() == saved);
    return 0;
}
