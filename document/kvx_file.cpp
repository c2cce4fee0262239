/*
 * Turns a KvxImage into the little-endian .kvx byte layout and parses it back, and reads a bounded
 * prefix of a file from disk. ByteWriter appends fields to a vector, while ByteReader walks a
 * buffer and latches the first shortfall, so later reads leave their targets alone and one ok()
 * check reports truncation. WriteChannel and ReadChannel both walk the shared field table, so a
 * channel's fields are written and read in the same order. ReadKvx checks the header counts before
 * it touches image, then reads only the records, channels and bands the header declares.
 */
#include "document/kvx_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void U8(std::uint8_t v) { m_out.push_back(v); }
    // Low byte first: 0x1234 goes out as 0x34, then 0x12.
    void U16(std::uint16_t v)
    {
        m_out.push_back(std::uint8_t(v & 0xFF));
        m_out.push_back(std::uint8_t(v >> 8));
    }
    // Always writes exactly `units` code units, whatever terminator the buffer holds, so a text
    // field takes 2 * units bytes.
    void Text(const char16_t* text, std::size_t units)
    {
        for (std::size_t i = 0; i < units; ++i)
            U16(std::uint16_t(text[i]));
    }

private:
    std::vector<std::uint8_t>& m_out;
};

// Reads little-endian fields; once the data run out every read fails and
// leaves its target alone, and ok() reports the shortfall.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    bool U8(std::uint8_t& v)
    {
        if (!Need(1))
            return false;
        v = m_data[m_pos++];
        return true;
    }
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    bool U16(std::uint16_t& v)
    {
        if (!Need(2))
            return false;
        v = std::uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    // Reinterprets the 16 bits as signed: 0xFFFE gives -2.
    bool S16(std::int16_t& v)
    {
        std::uint16_t u = 0;
        if (!U16(u))
            return false;
        v = std::int16_t(u);
        return true;
    }
    // The length of the whole field is checked up front, so a short text is either read completely
    // or not at all.
    bool Text(char16_t* text, std::size_t units)
    {
        if (!Need(2 * units))
            return false;
        for (std::size_t i = 0; i < units; ++i) {
            text[i] = char16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
            m_pos += 2;
        }
        return true;
    }

private:
    // Compares the bytes left, not m_pos + n, against n. m_pos never passes m_size, so the
    // subtraction cannot wrap. Example: size 5, pos 4, Need(2): 1 < 2 fails. Once m_ok is false it
    // stays false.
    bool Need(std::size_t n)
    {
        if (!m_ok || m_size - m_pos < n)
            m_ok = false;
        return m_ok;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// The overload is chosen by the member's type, so each field's width in the file is its declared
// width; a signed field goes out as its unsigned bit pattern.
void Put(ByteWriter& w, std::uint8_t v) { w.U8(v); }
void Put(ByteWriter& w, std::uint16_t v) { w.U16(v); }
void Put(ByteWriter& w, std::int16_t v) { w.U16(std::uint16_t(v)); }
void Get(ByteReader& r, std::uint8_t& v) { r.U8(v); }
void Get(ByteReader& r, std::uint16_t& v) { r.U16(v); }
void Get(ByteReader& r, std::int16_t& v) { r.S16(v); }

// Writes every stored band, which matches the full band count that WriteKvx puts in the header.
void WriteChannel(ByteWriter& w, const ChannelSettings& cs)
{
    ForEachChannelField([&](auto member, ChannelField) { Put(w, cs.*member); },
                        [&] {
                            for (const PeqBand& b : cs.peq)
                                ForEachBandField([&](auto member) { Put(w, b.*member); });
                        });
}

// Only the first `bands` bands are read, and the rest keep what the caller seeded. Get discards
// each read's result, so the latched ok() is the only check.
bool ReadChannel(ByteReader& r, ChannelSettings& cs, int bands)
{
    ForEachChannelField([&](auto member, ChannelField) { Get(r, cs.*member); },
                        [&] {
                            for (int b = 0; b < bands; ++b)
                                ForEachBandField([&](auto member) { Get(r, cs.peq[b].*member); });
                        });
    return r.ok();
}

} // namespace

// Only the unit type comes from the image; the counts are constants, so for the full counts the
// output is exactly kKvxFileBytes long, the size it reserves.
std::vector<std::uint8_t> WriteKvx(const KvxImage& image)
{
    std::vector<std::uint8_t> out;
    out.reserve(kKvxFileBytes);
    ByteWriter w(out);
    w.U16(kKvxVersion);
    w.U16(image.header.unitType);
    w.U16(kPresetCount);
    w.U16(kChannelCount);
    w.U16(kBandCount);
    // The band reserve word: read back with 12 bands, PeqBandsInUse gives 12 - 2 * 2 = 8.
    w.U16(2);
    for (const PresetRecord& rec : image.presets) {
        w.Text(rec.spareText, kSpareTextUnits);
        w.Text(rec.notes, kNotesUnits);
        w.Text(rec.name, kNameUnits);
        w.U16(std::uint16_t(rec.presetOrder));
        w.U16(std::uint16_t(rec.spareValue)); // the file keeps the low 16 bits
        for (const ChannelSettings& cs : rec.channel)
            WriteChannel(w, cs);
    }
    return out;
}

KvxReadStatus ReadKvx(const std::uint8_t* data, std::size_t size, KvxImage& image)
{
    ByteReader r(data, size);
    KvxHeader h;
    // The version is read on its own, so empty input reports Truncated rather than OldVersion.
    if (!r.U16(h.version))
        return KvxReadStatus::Truncated;
    if (h.version < kKvxVersionNoUnitType)
        return KvxReadStatus::OldVersion;
    // 5900 has no unit-type word and means a KV200; every later version is read as 5901.
    h.unitType = 49;
    if (h.version > kKvxVersionNoUnitType)
        r.U16(h.unitType);
    // These reads ignore their results; a failure here, or in the unit-type read, is caught once
    // by the ok() check below.
    r.U16(h.presetCount);
    r.U16(h.channelCount);
    r.U16(h.bandCount);
    r.U16(h.bandReserve);
    if (!r.ok())
        return KvxReadStatus::Truncated;
    // Counts beyond the document's arrays would address records that do not exist.
    if (h.presetCount > kPresetCount || h.channelCount > kChannelCount || h.bandCount > kBandCount)
        return KvxReadStatus::CountsTooLarge;

    // The header is stored before the records are read, so even a later Truncated has already
    // changed image.
    image.header = h;
    // Example: presetCount 3 reads records 0 to 2, and records 3 to 9 keep their seeded values.
    for (int i = 0; i < h.presetCount; ++i) {
        PresetRecord& rec = image.presets[i];
        r.Text(rec.spareText, kSpareTextUnits);
        r.Text(rec.notes, kNotesUnits);
        r.Text(rec.name, kNameUnits);
        r.S16(rec.presetOrder);
        std::uint16_t spare = 0;
        // spareValue is assigned only when the word was read; otherwise the seeded value stays.
        if (r.U16(spare))
            rec.spareValue = spare; // zero-extended
        for (int j = 0; j < h.channelCount; ++j)
            if (!ReadChannel(r, rec.channel[j], h.bandCount))
                return KvxReadStatus::Truncated;
        // When channelCount is 0 no ReadChannel call checks the reader, so this catches a short
        // text, order or spare word.
        if (!r.ok())
            return KvxReadStatus::Truncated;
    }
    return KvxReadStatus::Ok; // trailing bytes are ignored
}

FileReadStatus ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes)
{
    bytes.clear();
    std::error_code ec;
    // The regular-file check reads the string as UTF-8 through a u8string.
    const std::filesystem::path p(std::u8string(path.begin(), path.end()));
    // A FIFO or device would block or never end.
    if (!std::filesystem::is_regular_file(p, ec))
        return FileReadStatus::CannotRead;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return FileReadStatus::CannotRead;
    // Unbuffered: the reads stop at maxBytes, no read-ahead takes in the rest.
    std::setvbuf(f, nullptr, _IONBF, 0);
    FileReadStatus status = FileReadStatus::Ok;
    std::uint8_t buf[16384];
    // Each fread asks for at most the room left: with maxBytes 10192 the first request is
    // min(16384, 10192), so one read can fill it. A zero return means end of file or an error, and
    // ferror tells the two apart.
    while (bytes.size() < maxBytes) {
        const std::size_t n = std::fread(buf, 1, std::min(sizeof buf, maxBytes - bytes.size()), f);
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    if (std::ferror(f))
        status = FileReadStatus::CannotRead;
    std::fclose(f);
    // After a read error the partial data are dropped, so the caller never parses part of a file.
    if (status != FileReadStatus::Ok)
        bytes.clear();
    return status;
}
