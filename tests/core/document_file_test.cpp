// The .kvx file: the exact bytes written, what reading accepts, and what
// opening and saving do to the document around it.
#include "document_test_support.h"

#include "base/utf16_text.h"
#include "document/kvx_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Reads a little-endian 16-bit word at byte offset at, the byte order both the builder and the
// document write.
std::uint16_t Word(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint16_t(b[at] | (b[at + 1] << 8));
}

// An independent writer for hand-made files of any counts, straight from the
// layout: header, then per preset texts, order, spare value and C channels of
// B bands each.
struct FileBuilder {
    std::vector<std::uint8_t> bytes;
    void U8(int v) { bytes.push_back(std::uint8_t(v)); }
    // Writes the low byte first; a negative value goes in as its 16-bit two's-complement pattern,
    // because only the low 16 bits are kept.
    void U16(int v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    // Writes exactly units code units, padding with zeros past the end of s and cutting s when it
    // is longer.
    void Text(const std::u16string& s, int units)
    {
        for (int i = 0; i < units; ++i)
            U16(i < int(s.size()) ? s[i] : 0);
    }
    // A channel whose every field is derived from seed, so each one is distinguishable.
    void Channel(int seed, int bands)
    {
        // Field order: flags, gain, delay, two filter frequencies, two filter types, then the
        // bands and four tail bytes, 11 + 7 × bands + 4 bytes in all, 99 for twelve bands.
        U8(seed & 3);
        U16(100 + seed);
        U16(200 + seed);
        U16(60 + seed);
        U16(300 + seed);
        // Modulo 12 keeps both filter types within 0 to 11 for any seed.
        U8(seed % 12);
        U8((seed + 1) % 12);
        for (int b = 0; b < bands; ++b) {
            U16(100 + b + seed);
            U16(-10 * b - seed); // negative gains, written as their 16-bit pattern
            U8(b + 20);
            U8(b & 1);
            U8(b % 13);
        }
        // The tail after the bands: two spare bytes and the limiter level, which the reader test
        // uses to prove the band count was honoured.
        U8(seed + 1);
        U8(seed + 2);
        U16(seed + 3);
    }
    // With withUnitWord false the header lacks the unit-type word and unit is ignored, as in
    // version 5900 files.
    void File(int version, int unit, int presets, int channels, int bands, int reserve, bool withUnitWord)
    {
        U16(version);
        if (withUnitWord)
            U16(unit);
        U16(presets);
        U16(channels);
        U16(bands);
        U16(reserve);
        // Order entries run backwards from presets − 1 to 0, unlike the identity order of a new
        // document.
        for (int p = 0; p < presets; ++p) {
            Text(u"spare" + std::u16string(1, u'0' + char16_t(p)), kSpareTextUnits);
            Text(u"notes of " + std::u16string(1, u'0' + char16_t(p)), kNotesUnits);
            Text(u"Name " + std::u16string(1, u'0' + char16_t(p)), kNameUnits);
            U16(presets - 1 - p);
            U16(0xFFF0 + p); // above 32767: read back zero-extended
            // Channel seeds are 10 × preset + channel, distinct for every preset and channel these
            // tests write.
            for (int c = 0; c < channels; ++c)
                Channel(10 * p + c, bands);
        }
    }
};

using FileTest = DocumentTest;

TEST_F(FileTest, NewDocumentWritesTheFixedLayout)
{
    const auto b = doc.SaveToBytes();
    // 10192 bytes: a 12-byte header followed by ten presets of 1018 bytes.
    ASSERT_EQ(b.size(), 10192u);
    // Compared as raw bytes; the words are version, unit type, then the preset, channel, band and
    // reserve counts, in the builder's order.
    const std::uint8_t header[] = {0x0D, 0x17, 0x31, 0x00, 0x0A, 0x00, 0x04, 0x00, 0x0C, 0x00, 0x02, 0x00};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), b.begin()));

    // Offsets worked out from the layout: blocks of 1018 bytes after the
    // 12-byte header, the name at 584, the order entry at 618, channel
    // records of 99 bytes from 622, band records of 7 bytes from 11.
    for (int p = 0; p < kPresetCount; ++p) {
        const std::size_t block = 12 + 1018 * std::size_t(p);
        SCOPED_TRACE("preset " + std::to_string(p));
        EXPECT_EQ(Word(b, block), 0) << "spare text starts empty";
        // Seven units: the six characters and the terminating zero.
        const char16_t notes[] = u"(None)";
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(Word(b, block + 82 + 2 * i), notes[i]);
        const std::u16string name = u"Preset " + std::u16string(1, u'0' + char16_t(p));
        // i == 8 checks the terminator after the eight-character name.
        for (int i = 0; i <= 8; ++i)
            EXPECT_EQ(Word(b, block + 584 + 2 * i), i < 8 ? name[i] : 0);
        // A new document's slot table is the identity: slot p shows record p.
        EXPECT_EQ(Word(b, block + 618), p);
        EXPECT_EQ(Word(b, block + 620), 0);
        // Default filter frequencies differ per channel and are split into low and high bytes in
        // the expected head below.
        const int hp[] = {85, 277, 12, 12};
        const int lp[] = {277, 413, 433, 433};
        for (int c = 0; c < kChannelCount; ++c) {
            const std::size_t ch = block + 622 + 99 * std::size_t(c);
            const std::uint8_t head[] = {0x00,
                                         0x96,
                                         0x00,
                                         0x00,
                                         0x00,
                                         std::uint8_t(hp[c]),
                                         std::uint8_t(hp[c] >> 8),
                                         std::uint8_t(lp[c]),
                                         std::uint8_t(lp[c] >> 8),
                                         0x06,
                                         0x06};
            EXPECT_TRUE(std::equal(std::begin(head), std::end(head), b.begin() + long(ch))) << "channel " << c;
            for (int band = 0; band < kBandCount; ++band) {
                const std::uint8_t rec[] = {0xFC, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00}; // 252, 0, 65, 0, 0
                EXPECT_TRUE(std::equal(std::begin(rec), std::end(rec), b.begin() + long(ch + 11 + 7 * band)));
            }
            // The four tail bytes start at 95 = 11 + 7 × 12.
            const std::uint8_t tail[] = {0x08, 0x02, 0x00, 0x00};
            EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), b.begin() + long(ch + 95)));
        }
    }
}

TEST_F(FileTest, UnitTypeGoesIntoTheHeaderAndTheVersionIsAlways5901)
{
    doc.SetUnitType(kUnitTypeKV300);
    const auto b = doc.SaveToBytes();
    EXPECT_EQ(Word(b, 0), 5901);
    // The unit type is the word at byte 2.
    EXPECT_EQ(Word(b, 2), 50);
}

// A document with every kind of content a file can carry.
void MakeRich(CKorvelerDoc& d)
{
    // Quotes, a backslash and non-ASCII letters must survive the UTF-8 to UTF-16 conversion and
    // back.
    d.SetName(0, "Bühne \"L\" \\ °");
    // A four-byte UTF-8 sequence takes two UTF-16 units in the name field.
    d.SetName(9, "\xF0\x9F\x94\x8A horn");
    // Tab and newline must pass through unchanged.
    d.SetNotes(3, "tab\there\nnew line, ünïcödé, 240+ is cut only on display");
    d.SetSpareText(7, "spare text");
    d.name[2][12] = u'X'; // beyond a terminator: must survive byte for byte
    d.name[2][16] = u'Y';
    // Reversed slot table, so slot and record numbers differ everywhere but nowhere collide.
    const std::int16_t order[kPresetCount] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    std::copy(std::begin(order), std::end(order), d.presetOrder);
    // 0x7FFF sits at the top of the signed 16-bit range.
    d.spareValue[1] = 0x1234;
    d.spareValue[4] = 0x7FFF;
    for (int p = 0; p < kPresetCount; ++p)
        for (int c = 0; c < kChannelCount; ++c) {
            d.channel[p][c].flags = std::uint8_t((p + c) & 3);
            // Channel gains 30 + 10p + c differ for every preset and channel.
            d.channel[p][c].gain = std::uint16_t(30 + 10 * p + c);
            d.channel[p][c].delay = std::uint16_t(p * 100 + c);
            d.channel[p][c].spareA = std::uint8_t(p);
            d.channel[p][c].spareB = std::uint8_t(c);
            d.channel[p][c].limiterLevel = std::uint16_t(p * 7 + c);
            for (int b = 0; b < kBandCount; ++b) {
                // Band gains from -300 upwards and frequencies from 48 include values outside the
                // legal ranges, which the open test below expects to be reported exactly once.
                d.channel[p][c].peq[b].gain = std::int16_t(-300 + 37 * b + p);
                d.channel[p][c].peq[b].freq = std::uint16_t(48 + 30 * b + c);
                d.channel[p][c].peq[b].type = std::uint8_t(b);
                d.channel[p][c].peq[b].bypass = std::uint8_t(b % 2);
            }
        }
}

TEST_F(FileTest, RichDocumentRoundTripsByteForByte)
{
    MakeRich(doc);
    doc.SetUnitType(kUnitTypeKV300);
    const auto saved = doc.SaveToBytes();
    ASSERT_EQ(saved.size(), kKvxFileBytes);

    // A second document, still at the default KV200 and on preset 5, so loading must bring the
    // unit type from the file and leave the current preset alone.
    CKorvelerDoc other;
    ASSERT_EQ(other.UnitType(), kUnitTypeKV200);
    other.OnNewDocument();
    other.SetCurrentPreset(5);
    ASSERT_EQ(other.LoadFromBytes(saved.data(), saved.size()), KvxReadStatus::Ok);
    for (int p = 0; p < kPresetCount; ++p)
        EXPECT_EQ(other.GetPresetRecord(p), doc.GetPresetRecord(p)) << "record " << p;
    // Saving what was read reproduces the bytes, including the characters past the name
    // terminator.
    EXPECT_EQ(other.SaveToBytes(), saved);
    EXPECT_EQ(other.UnitType(), kUnitTypeKV300);
    // The saved header's band and reserve counts give eight bands in use.
    EXPECT_EQ(other.PeqBandsInUse(), 8);
    EXPECT_EQ(other.currentPreset, 5) << "reading does not move the current preset";
    EXPECT_EQ(other.GetName(0), "Bühne \"L\" \\ °");
    EXPECT_EQ(other.channel[0][0].peq[0].gain, -300);
}

TEST_F(FileTest, SpareValueKeepsItsLow16BitsAndReadsBackZeroExtended)
{
    doc.spareValue[0] = -2; // 0xFFFE in the file
    // Only the low 16 bits, 0x2345, reach the file.
    doc.spareValue[1] = 0x12345;
    const auto b = doc.SaveToBytes();
    ASSERT_EQ(doc.LoadFromBytes(b.data(), b.size()), KvxReadStatus::Ok);
    EXPECT_EQ(doc.spareValue[0], 0xFFFE);
    EXPECT_EQ(doc.spareValue[1], 0x2345);
}

// expectUnitType and expectBandsInUse are what the document must report after loading; the other
// numbers are written into the header.
struct HeaderCase {
    const char* what;
    int version, unit, presets, channels, bands, reserve;
    bool withUnitWord;
    int expectUnitType, expectBandsInUse;
};

class HeaderVariants : public DocumentTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderVariants, ReadsTheCountsTheFileAnnounces)
{
    const HeaderCase& c = GetParam();
    FileBuilder f;
    f.File(c.version, c.unit, c.presets, c.channels, c.bands, c.reserve, c.withUnitWord);
    // Unit type 0 first, so the expected value can only come from the file or from the reader's
    // rule for version 5900.
    doc.SetUnitType(0);
    // A copy taken before loading, the reference for every record, channel and band the file does
    // not cover.
    const CKorvelerDoc before = doc;
    ASSERT_EQ(doc.LoadFromBytes(f.bytes.data(), f.bytes.size()), KvxReadStatus::Ok);
    EXPECT_EQ(doc.UnitType(), c.expectUnitType);
    EXPECT_EQ(doc.PeqBandsInUse(), c.expectBandsInUse);

    for (int p = 0; p < kPresetCount; ++p) {
        const PresetRecord got = doc.GetPresetRecord(p);
        const PresetRecord old = before.GetPresetRecord(p);
        SCOPED_TRACE("preset " + std::to_string(p));
        if (p >= c.presets) {
            EXPECT_EQ(got, old) << "presets beyond the count keep their values";
            continue;
        }
        EXPECT_EQ(Utf16ToUtf8(got.name, kNameUnits), "Name " + std::to_string(p));
        EXPECT_EQ(got.presetOrder, c.presets - 1 - p);
        EXPECT_EQ(got.spareValue, 0xFFF0 + p);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            if (ch >= c.channels) {
                EXPECT_EQ(got.channel[ch], old.channel[ch]);
                continue;
            }
            const int seed = 10 * p + ch;
            EXPECT_EQ(got.channel[ch].delay, 200 + seed);
            EXPECT_EQ(got.channel[ch].limiterLevel, seed + 3) << "fields after the bands line up";
            for (int b = 0; b < kBandCount; ++b) {
                if (b >= c.bands) {
                    EXPECT_EQ(got.channel[ch].peq[b], old.channel[ch].peq[b]);
                    continue;
                }
                const PeqBand expected{std::uint16_t(100 + b + seed), std::int16_t(-10 * b - seed),
                                       std::uint8_t(b + 20), std::uint8_t(b & 1), std::uint8_t(b % 13)};
                EXPECT_EQ(got.channel[ch].peq[b], expected) << "band " << b;
            }
        }
    }
}

// Expected bands in use match bands minus twice the reserve, never below zero: 12 and 2 give 8, 12
// and 0 give 12, 1 and 1 give 0.
INSTANTIATE_TEST_SUITE_P(
    Document, HeaderVariants,
    ::testing::Values(HeaderCase{"5901 KV300", 5901, 50, 10, 4, 12, 2, true, 50, 8},
                      HeaderCase{"5900 has no unit-type word and is a KV200", 5900, 0, 10, 4, 12, 2, false, 49, 8},
                      HeaderCase{"later versions read as 5901", 6100, 7, 10, 4, 12, 2, true, 7, 8},
                      HeaderCase{"no reserve: twelve bands in use", 5901, 49, 10, 4, 12, 0, true, 49, 12},
                      HeaderCase{"three presets replace 0..2 only", 5901, 49, 3, 4, 12, 2, true, 49, 8},
                      HeaderCase{"two channels of eight bands", 5901, 49, 10, 2, 8, 0, true, 49, 8},
                      HeaderCase{"reserve larger than the bands leaves none in use", 5901, 49, 2, 1, 1, 1, true, 49, 0},
                      HeaderCase{"no presets at all", 5901, 50, 0, 4, 12, 2, true, 50, 8}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(FileTest, BytesAfterTheLayoutAreIgnored)
{
    auto b = doc.SaveToBytes();
    // Five extra bytes after a complete ten-preset layout.
    b.insert(b.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(doc.LoadFromBytes(b.data(), b.size()), KvxReadStatus::Ok);
}

TEST_F(FileTest, ShortOrOversizedFilesChangeNothing)
{
    MakeRich(doc);
    doc.SetUnitType(kUnitTypeKV300);
    doc.SetPeqBandsInUse(8);
    // good is a full valid file; fresh is the new document that every failed read below must leave
    // untouched.
    const auto good = doc.SaveToBytes();
    doc.OnNewDocument();
    const auto fresh = doc.SaveToBytes();

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        KvxReadStatus expect;
    };
    std::vector<Case> cases;
    // Lengths inside the version word, inside the header, exactly the header, inside the first
    // preset, exactly one preset, and one byte short of the full file.
    for (std::size_t len : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(11), std::size_t(12),
                            std::size_t(13), std::size_t(700), std::size_t(12 + 1018), kKvxFileBytes - 1})
        cases.push_back(
            {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + long(len)), KvxReadStatus::Truncated});
    for (auto [presets, channels, bands] :
         {std::tuple{11, 4, 12}, std::tuple{10, 5, 12}, std::tuple{10, 4, 13}, std::tuple{0xFFFF, 0xFFFF, 0xFFFF}}) {
        FileBuilder f;
        // A header with all counts at zero, whose count words at bytes 4 to 9 are then overwritten
        // in place.
        f.File(5901, 49, 0, 0, 0, 0, true); // header only ...
        f.bytes[4] = std::uint8_t(presets), f.bytes[5] = std::uint8_t(presets >> 8);
        f.bytes[6] = std::uint8_t(channels), f.bytes[7] = std::uint8_t(channels >> 8);
        f.bytes[8] = std::uint8_t(bands), f.bytes[9] = std::uint8_t(bands >> 8);
        f.bytes.resize(200000, 0x41); // ... and plenty of bytes a trusting reader would write into the arrays
        // For the 0xFFFF counts even 200000 bytes are too few, so CountsTooLarge must take
        // precedence over Truncated.
        cases.push_back({"counts too large", f.bytes, KvxReadStatus::CountsTooLarge});
    }
    {
        auto old = good;
        // One below 5900, the oldest version the header cases read.
        old[0] = std::uint8_t(5899 & 0xFF), old[1] = std::uint8_t(5899 >> 8);
        cases.push_back({"version 5899", old, KvxReadStatus::OldVersion});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        // Values a successful read would overwrite, so any partial load would show.
        doc.SetUnitType(99);
        doc.SetPeqBandsInUse(5);
        EXPECT_EQ(doc.LoadFromBytes(c.bytes.data(), c.bytes.size()), c.expect);
        EXPECT_EQ(doc.SaveToBytes().size(), fresh.size());
        // Skips the version and unit-type words; the unit type was set to 99 and is checked on its
        // own below.
        EXPECT_TRUE(std::equal(fresh.begin() + 4, fresh.end(), doc.SaveToBytes().begin() + 4))
            << "not even partly loaded";
        EXPECT_EQ(doc.UnitType(), 99);
        EXPECT_EQ(doc.PeqBandsInUse(), 5);
    }
}

// ---- open and save around the file ----

class FileOnDisk : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The random seed and the test name keep each test's folder apart from the others.
        dir = fs::temp_directory_path() /
              ("korvel_document_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives the owner full rights back first, since one test leaves the folder read-only and
        // remove_all would fail; the error_code overloads keep cleanup from throwing.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
        DocumentTest::TearDown();
    }
    std::string PathOf(const std::string& leaf) const { return (dir / leaf).string(); }
    static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    static std::vector<std::uint8_t> ReadBytes(const std::string& path)
    {
        std::vector<std::uint8_t> b;
        // Reads through the same capped reader the document uses for opening.
        EXPECT_EQ(ReadFileBytes(path, b, kKvxReadLimitBytes), FileReadStatus::Ok);
        return b;
    }
    std::vector<std::string> FilesInDir() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // Sorted so the listing compares equal regardless of directory order.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

struct CountingView : IDocumentView {
    void OnDocumentUpdate(IDocumentView*) override { ++updates; }
    int updates = 0;
};

TEST_F(FileOnDisk, SaveThenOpenRestoresTheDocumentAndClearsModified)
{
    MakeRich(doc);
    const std::string path = PathOf("rich.kvx");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.GetTitle(), "rich.kvx");
    EXPECT_EQ(ReadBytes(path), doc.SaveToBytes());
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"rich.kvx"}) << "no temporary file left behind";

    CKorvelerDoc other;
    other.SetPrompt(&prompt);
    other.OnNewDocument();
    // Marked modified so the successful open is seen clearing the flag.
    other.SetModifiedFlag();
    CountingView view;
    other.AddView(&view);
    ASSERT_TRUE(other.OnOpenDocument(path));
    EXPECT_FALSE(other.IsModified());
    EXPECT_EQ(other.GetPathName(), path);
    // The open sends exactly one update to each attached view.
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(other.SaveToBytes(), doc.SaveToBytes());
    // The rich document holds band gains and frequencies outside the legal
    // ranges on purpose: opening it says so once, and nothing else.
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("outside the legal ranges"), std::string::npos) << prompt.Texts()[0];
}

TEST_F(FileOnDisk, SavingReplacesAnExistingFile)
{
    const std::string path = PathOf("a.kvx");
    // 50000 bytes, longer than any document, so leftover bytes of the old file would show in the
    // comparison.
    WriteBytes(path, std::vector<std::uint8_t>(50000, 0xEE));
    const auto rights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, rights);
    doc.SetName(0, "Replaced");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(ReadBytes(path), doc.SaveToBytes());
    EXPECT_EQ(fs::status(path).permissions(), rights) << "the replacement keeps the file's access rights";
}

TEST_F(FileOnDisk, TruncatedFileReportsAndLeavesANewUntitledDocument)
{
    MakeRich(doc);
    const auto full = doc.SaveToBytes();
    const std::string path = PathOf("short.kvx");
    // 5000 bytes stop inside preset 4, which starts at 12 + 4 × 1018 = 4084.
    WriteBytes(path, std::vector<std::uint8_t>(full.begin(), full.begin() + 5000));
    // A path and a current preset that must not survive the failed open.
    doc.SetPathName(PathOf("previous.kvx"));
    doc.SetCurrentPreset(4);

    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Unexpected file format."});
    EXPECT_EQ(prompt.Messages().at(0).icon, MsgIcon::Warning);
    EXPECT_EQ(doc.GetPathName(), "");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.currentPreset, 0);
    EXPECT_EQ(doc.GetName(0), "Preset 0") << "a new document, not the first half of the file";
    EXPECT_EQ(doc.channel[9][3].delay, 0);
}

TEST_F(FileOnDisk, OlderVersionIsRefusedAndTheOpenDocumentStays)
{
    auto bytes = doc.SaveToBytes();
    bytes[0] = std::uint8_t(5899 & 0xFF), bytes[1] = std::uint8_t(5899 >> 8);
    const std::string foreign = PathOf("foreign.kvx");
    WriteBytes(foreign, bytes);

    const std::string mine = PathOf("mine.kvx");
    doc.SetName(2, "Edited");
    ASSERT_TRUE(doc.OnSaveDocument(mine));
    // An edit after saving, so the document is modified when the open is refused.
    doc.SetName(2, "Unsaved edit");
    const auto before = doc.SaveToBytes();

    EXPECT_FALSE(doc.OnOpenDocument(foreign));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Unexpected file format."});
    EXPECT_EQ(doc.GetPathName(), mine);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_EQ(ReadBytes(foreign), bytes) << "the foreign file is not touched";
}

TEST_F(FileOnDisk, MissingFileIsReportedAndChangesNothing)
{
    doc.SetName(1, "Keep");
    const auto before = doc.SaveToBytes();
    EXPECT_FALSE(doc.OnOpenDocument(PathOf("nope.kvx")));
    EXPECT_FALSE(doc.OnOpenDocument(dir.string())); // a folder is not a document
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Failed to open document.", "Failed to open document."}));
    EXPECT_EQ(doc.SaveToBytes(), before);
    // SetName marked the document modified, and the failed opens leave the flag set.
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(FileOnDisk, FailedSaveIsReportedAndLeavesThePreviousFile)
{
    const std::string good = PathOf("good.kvx");
    ASSERT_TRUE(doc.OnSaveDocument(good));
    const auto goodBytes = ReadBytes(good);
    doc.SetName(0, "Changed");

    // A folder with something inside, so replacing it would mean removing its contents.
    const fs::path folderAsTarget = dir / "taken";
    fs::create_directories(folderAsTarget / "inside");
    const std::pair<std::string, std::string> targets[] = {
        {folderAsTarget.string(), "Not a regular file."},              // the name is a folder
        {(dir / "no" / "such" / "x.kvx").string(), "No such folder."}, // the folder does not exist
        {(fs::path(good) / "x.kvx").string(), "No such folder."},      // the "folder" is a file
    };
    // Each failed save names its reason on a second line and keeps the last good path and the
    // modified flag.
    for (const auto& [t, reason] : targets) {
        prompt.Clear();
        EXPECT_FALSE(doc.OnSaveDocument(t)) << t;
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Failed to save document.\n" + reason}) << t;
        EXPECT_EQ(doc.GetPathName(), good);
        EXPECT_TRUE(doc.IsModified());
    }
    EXPECT_TRUE(fs::is_directory(folderAsTarget / "inside"));
    EXPECT_EQ(ReadBytes(good), goodBytes);
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"good.kvx", "taken"})) << "no temporary file left behind";
}

TEST_F(FileOnDisk, SaveIntoAReadOnlyFolderFailsAndKeepsThePreviousFile)
{
    const std::string path = PathOf("kept.kvx");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    const auto before = ReadBytes(path);
    // Read and search only, so no new file can be created in the folder.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    {
        // The superuser writes anyway; then there is nothing to show here.
        std::FILE* probe = std::fopen(PathOf("probe").c_str(), "wb");
        if (probe) {
            std::fclose(probe);
            GTEST_SKIP() << "the folder stays writable for this user";
        }
    }
    doc.SetName(0, "Changed");
    EXPECT_FALSE(doc.OnSaveDocument(path));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Failed to save document.\nPermission denied."});
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(doc.IsModified());
}

// Whatever follows the layout the header describes is ignored, however long,
// and never read: only the longest layout any header can describe comes
// into memory.
TEST_F(FileOnDisk, BytesAfterTheLayoutAreIgnoredUnread)
{
    CKorvelerDoc other;
    other.OnNewDocument();
    other.SetName(1, "From file");
    const auto full = other.SaveToBytes();
    // The same document cut to its first three presets (P = 3 in the header).
    auto three = std::vector<std::uint8_t>(full.begin(), full.begin() + 12 + 3 * kKvxPresetBytes);
    // Byte 4 is the low byte of the preset count; its high byte is already zero.
    three[4] = 3;

    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* layout;
        std::uintmax_t tail; // bytes after the layout, 0xEE or (sparse) zero
    };
    const Case cases[] = {
        {"100 trailing bytes", &full, 100},
        {"5,000 trailing bytes", &full, 5000},
        {"one mebibyte after it", &full, std::uintmax_t(1) << 20},
        {"one gibibyte after it", &full, std::uintmax_t(1) << 30},
        {"three presets, then 5,000 bytes", &three, 5000},
        {"three presets, then a mebibyte", &three, std::uintmax_t(1) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        doc.OnNewDocument();
        doc.SetName(1, "Before");
        doc.SetName(5, "Kept");
        const std::string path = PathOf("tail.kvx");
        std::vector<std::uint8_t> bytes = *c.layout;
        // Short tails are written as 0xEE bytes; long ones come from extending the file, which
        // fills the new part with zeros.
        if (c.tail <= 5000)
            bytes.insert(bytes.end(), static_cast<std::size_t>(c.tail), 0xEE);
        WriteBytes(path, bytes);
        if (c.tail > 5000)
            fs::resize_file(path, c.layout->size() + c.tail); // sparse: nothing like a gigabyte reaches the disk

        std::vector<std::uint8_t> read;
        EXPECT_EQ(ReadFileBytes(path, read, kKvxReadLimitBytes), FileReadStatus::Ok);
        // The expected read is the file length capped at kKvxFileBytes: three presets plus 5000
        // bytes, 3066 + 5000 = 8066, are read whole, while the full layout plus 100 is cut to
        // 10192.
        EXPECT_EQ(read.size(), std::min<std::size_t>(kKvxFileBytes, bytes.size() + (c.tail > 5000 ? c.tail : 0)));
        EXPECT_LE(read.size(), kKvxFileBytes) << "the tail stays on the disk";

        EXPECT_TRUE(doc.OnOpenDocument(path));
        EXPECT_TRUE(prompt.Messages().empty());
        EXPECT_EQ(doc.GetName(1), "From file");
        // A three-preset file leaves preset 5 as it was; the full one sets it.
        EXPECT_EQ(doc.GetName(5), c.layout == &three ? "Kept" : other.GetName(5));
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(FileOnDisk, ReopeningReadsTheFileAgainOverUnsavedEdits)
{
    const std::string path = PathOf("re.kvx");
    // 200 is saved; 300 is the unsaved edit that reopening must discard.
    doc.SetGain(200, 0);
    ASSERT_TRUE(doc.OnSaveDocument(path));
    doc.SetGain(300, 0);
    doc.SetModifiedFlag(false); // what the reload answer OK does before reading again
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.GetGain(0), 200);
}

} // namespace
