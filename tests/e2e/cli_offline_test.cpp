// korvel-cli run as a black box on files alone: the document commands (new,
// show, show --json, response) and the unit messages it can make without a
// unit (frames, build). Every input file is written here byte by byte from
// the documented .kvx layout, and every expectation comes from worked values
// or closed-form magnitudes, not from the tool's own earlier output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Running the tool

struct CliRun {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

CliRun RunCli(const std::vector<std::string>& args)
{
    CliRun run;
    std::vector<std::string> all{KORVEL_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0)
        return run;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    posix_spawn_file_actions_addclose(&actions, errPipe[1]);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        run.err = "cannot start " + all[0];
        return run;
    }
    // Drain both pipes together so a full stderr cannot stall the child.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

std::string Describe(const CliRun& r)
{
    return "exit " + std::to_string(r.status) + "\n--- stderr:\n" + r.err + "\n--- stdout (first 2000):\n" +
           r.out.substr(0, 2000);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------------------
// An independent .kvx writer, field by field in file order (little-endian,
// texts as whole fixed UTF-16 arrays).

struct KvxBand {
    std::uint16_t freq = 252; // 1 kHz
    std::int16_t gain = 0;
    std::uint8_t width = 65; // Q ~ 3.0
    std::uint8_t bypass = 0;
    std::uint8_t type = 0; // PEQ
};

struct KvxChannel {
    std::uint8_t flags = 0;
    std::uint16_t gain = 150; // 0 dB
    std::uint16_t delay = 0;
    std::uint16_t highPassFreq = 12;
    std::uint16_t lowPassFreq = 433;
    std::uint8_t highPassType = 6; // 24 dB Linkwitz-Riley
    std::uint8_t lowPassType = 6;
    std::array<KvxBand, 12> peq{};
    std::uint8_t spareA = 8;
    std::uint8_t spareB = 2;
    std::uint16_t limiterLevel = 0;
};

template <std::size_t N> void SetText(std::array<char16_t, N>& dst, const std::u16string& text)
{
    dst.fill(0);
    for (std::size_t i = 0; i < text.size() && i < N; ++i)
        dst[i] = text[i];
}

struct KvxPreset {
    std::array<char16_t, 41> spareText{};
    std::array<char16_t, 251> notes{};
    std::array<char16_t, 17> name{};
    std::int16_t order = 0;
    std::uint16_t spareValue = 0;
    std::array<KvxChannel, 4> channels{};
};

struct KvxFile {
    std::uint16_t version = 5901;
    std::uint16_t unitType = 49;
    std::uint16_t presetCount = 10;
    std::uint16_t channelCount = 4;
    std::uint16_t bandCount = 12;
    std::uint16_t bandReserve = 2;
    std::array<KvxPreset, 10> presets{};

    // What New gives in a freshly started program: a two-way crossover at
    // index 277 on outputs 1 and 2, the unused channels wide open.
    static KvxFile NewDocument()
    {
        KvxFile f;
        for (int p = 0; p < 10; ++p) {
            KvxPreset& pr = f.presets[static_cast<std::size_t>(p)];
            pr.order = static_cast<std::int16_t>(p);
            const std::string name = "Preset " + std::to_string(p);
            SetText(pr.name, std::u16string(name.begin(), name.end()));
            SetText(pr.notes, u"(None)");
            pr.channels[0].highPassFreq = 85;
            pr.channels[0].lowPassFreq = 277;
            pr.channels[1].highPassFreq = 277;
            pr.channels[1].lowPassFreq = 413;
        }
        return f;
    }

    Bytes Serialize() const
    {
        Bytes b;
        auto put8 = [&b](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
        auto put16 = [&b](unsigned v) {
            b.push_back(static_cast<std::uint8_t>(v & 0xFF));
            b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        };
        auto putText = [&put16](const auto& arr) {
            for (char16_t c : arr)
                put16(c);
        };
        put16(version);
        if (version > 5900)
            put16(unitType);
        put16(presetCount);
        put16(channelCount);
        put16(bandCount);
        put16(bandReserve);
        for (std::size_t p = 0; p < presetCount; ++p) {
            const KvxPreset& pr = presets[p];
            putText(pr.spareText);
            putText(pr.notes);
            putText(pr.name);
            put16(static_cast<std::uint16_t>(pr.order));
            put16(pr.spareValue);
            for (std::size_t c = 0; c < channelCount; ++c) {
                const KvxChannel& ch = pr.channels[c];
                put8(ch.flags);
                put16(ch.gain);
                put16(ch.delay);
                put16(ch.highPassFreq);
                put16(ch.lowPassFreq);
                put8(ch.highPassType);
                put8(ch.lowPassType);
                for (std::size_t k = 0; k < bandCount; ++k) {
                    const KvxBand& band = ch.peq[k];
                    put16(band.freq);
                    put16(static_cast<std::uint16_t>(band.gain));
                    put8(band.width);
                    put8(band.bypass);
                    put8(band.type);
                }
                put8(ch.spareA);
                put8(ch.spareB);
                put16(ch.limiterLevel);
            }
        }
        return b;
    }
};

// The non-default document most tests share. Version 5900 (no unit-type
// word, so unit type "1"). Slots 0 and 3 are swapped: slot 0 shows record 3
// and slot 3 shows record 0.
//   record 3 "Bäss" (text after the terminator), output 1: delay 96 samples
//     (1 ms), gain 30 (+12 dB), limiter 262 (read as 6), band 0 a +6 dB PEQ
//     at 1 kHz, band 1 at -12.5 dB; output 2 inverted.
//   record 0, output 1: every report text off its default path.
//   records 7 and 8: names without a terminator and with a lone surrogate.
//   record 5, output 1: +6 dB PEQ at index 180, a notch at index 360, a
//     bypassed +15 dB band and a phase band (flat), on the default crossover.
constexpr int kNotchIndex = 360;
constexpr int kBoostIndex = 180;

KvxFile NonDefaultDocument()
{
    KvxFile f = KvxFile::NewDocument();
    f.version = 5900;
    f.presets[0].order = 3;
    f.presets[3].order = 0;

    KvxPreset& r3 = f.presets[3];
    SetText(r3.name, u"B\u00E4ss");
    r3.name[5] = u'X'; // after the terminator: kept in the file, never shown
    r3.name[6] = u'Y';
    SetText(r3.notes, std::u16string(250, u'n'));
    SetText(r3.spareText, u"sp\U0001D11Ere");
    r3.spareValue = 0xFFFF;
    KvxChannel& r3o1 = r3.channels[0];
    r3o1.delay = 96;
    r3o1.gain = 30;
    r3o1.limiterLevel = 262;
    r3o1.peq[0] = {252, 60, 65, 0, 0};
    r3o1.peq[1] = {300, -125, 70, 0, 0};
    r3.channels[1].flags = 2;
    r3.channels[2].spareA = 200;
    r3.channels[3].spareB = 255;

    KvxChannel& r0o1 = f.presets[0].channels[0];
    r0o1.highPassFreq = 12;
    r0o1.lowPassFreq = 433;
    r0o1.lowPassType = 10;
    r0o1.gain = 20; // below the clamp: every reader sees 30
    r0o1.flags = 2;
    r0o1.delay = 96;
    r0o1.limiterLevel = 262;
    r0o1.peq[1] = {252, -125, 65, 0, 0};
    r0o1.peq[2] = {252, 60, 65, 1, 0};
    r0o1.peq[3] = {252, 0, 45, 0, 8};
    r0o1.peq[4] = {252, 0, 84, 0, 5};
    r0o1.peq[5] = {252, 0, 72, 0, 11};
    r0o1.peq[6] = {128, 0, 65, 0, 0};
    r0o1.peq[7] = {433, 0, 0, 0, 0};

    // No terminator at all: readers cut the name to 16 characters.
    SetText(f.presets[7].name, u"ABCDEFGHIJKLMNOPQ");
    // A lone high surrogate cannot become UTF-8 as it is.
    SetText(f.presets[8].name, u"A?B");
    f.presets[8].name[1] = char16_t(0xD800);

    KvxChannel& r5o1 = f.presets[5].channels[0];
    r5o1.peq[0] = {kBoostIndex, 60, 65, 0, 0};
    r5o1.peq[1] = {kNotchIndex, 0, 65, 0, 7};
    r5o1.peq[2] = {300, 150, 65, 1, 0};
    r5o1.peq[3] = {200, 0, 45, 0, 8};
    return f;
}

// ---------------------------------------------------------------------------
// Frames: parsing the hex lines and undoing the 7-bit packing

double FreqHz(double index) { return 7.8125 * std::pow(2.0, index * (1.0 / 36)); }

std::optional<Bytes> ParseHexLine(const std::string& line)
{
    static const std::regex shape("^[0-9A-F]{2}( [0-9A-F]{2})*$");
    if (!std::regex_match(line, shape))
        return std::nullopt;
    Bytes b;
    for (std::size_t i = 0; i < line.size(); i += 3)
        b.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    return b;
}

// Write frame checksum: the start byte, L as a whole number and bytes 3..L-1.
std::uint8_t WriteChecksum(const Bytes& f, std::size_t l)
{
    unsigned sum = 0xF1 + static_cast<unsigned>(l);
    for (std::size_t i = 3; i < l; ++i)
        sum += f[i];
    return static_cast<std::uint8_t>(sum % 128);
}

// A well-formed Write frame for the unit type, whole (L + 1 bytes).
::testing::AssertionResult IsWriteFrame(const Bytes& f, std::uint8_t unitTypeByte)
{
    if (f.size() < 9)
        return ::testing::AssertionFailure() << "only " << f.size() << " bytes";
    const std::size_t l = f.size() - 1;
    if (f[0] != 0xF1)
        return ::testing::AssertionFailure() << "start byte " << int(f[0]);
    if (((std::size_t(f[1]) << 7) | f[2]) != l)
        return ::testing::AssertionFailure() << "length bytes " << int(f[1]) << " " << int(f[2]) << " for L " << l;
    if (f[3] != unitTypeByte)
        return ::testing::AssertionFailure() << "unit type byte " << int(f[3]) << ", wanted " << int(unitTypeByte);
    if (f[4] != 0x01 || f[5] != 0x0D)
        return ::testing::AssertionFailure() << "bytes 4, 5 are " << int(f[4]) << " " << int(f[5]);
    for (std::size_t i = 1; i < f.size(); ++i)
        if (f[i] >= 0x80)
            return ::testing::AssertionFailure() << "byte " << i << " has its top bit set";
    if (f[l] != WriteChecksum(f, l))
        return ::testing::AssertionFailure() << "checksum " << int(f[l]) << ", wanted " << int(WriteChecksum(f, l));
    return ::testing::AssertionSuccess();
}

// Body bytes 7..L-1 unpacked: a header byte before every group of up to
// seven, bit k of it the top bit of the group's k-th byte.
Bytes RawBody(const Bytes& f)
{
    Bytes raw;
    std::size_t i = 7;
    const std::size_t end = f.size() - 1;
    while (i < end) {
        const std::uint8_t header = f[i++];
        for (int k = 0; k < 7 && i < end; ++k, ++i)
            raw.push_back(static_cast<std::uint8_t>(f[i] | (((header >> k) & 1) << 7)));
    }
    return raw;
}

// 28-bit two's-complement word, most significant byte first, 23 fraction bits.
std::int32_t WordAt(const Bytes& raw, std::size_t offset)
{
    std::int32_t v = std::int32_t(raw[offset] & 0x0F) << 24 | std::int32_t(raw[offset + 1]) << 16 |
                     std::int32_t(raw[offset + 2]) << 8 | std::int32_t(raw[offset + 3]);
    if (v & 0x08000000)
        v -= 0x10000000;
    return v;
}

std::int32_t Word(double x) { return static_cast<std::int32_t>(std::trunc(x * 8388608.0)); }

// Words as they are written in the worked examples (four bytes, MSB first).
std::int32_t WordOfBytes(std::uint32_t bytes)
{
    const Bytes raw{std::uint8_t(bytes >> 24), std::uint8_t(bytes >> 16), std::uint8_t(bytes >> 8),
                    std::uint8_t(bytes)};
    return WordAt(raw, 0);
}

// Words from offset on agree with the expected ones to one unit of the last place.
::testing::AssertionResult WordsNear(const Bytes& raw, std::size_t offset, const std::vector<std::int32_t>& expected)
{
    if (raw.size() < offset + 4 * expected.size())
        return ::testing::AssertionFailure() << "body of " << raw.size() << " bytes is too short";
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::int32_t got = WordAt(raw, offset + 4 * k);
        if (std::abs(got - expected[k]) > 1)
            return ::testing::AssertionFailure() << "word " << k << " at raw offset " << offset + 4 * k << " is " << got
                                                 << ", expected " << expected[k];
    }
    return ::testing::AssertionSuccess();
}

// A section's words are -a1/a0, -a2/a0, b0/a0, b1/a0, b2/a0; its gain at DC
// (z = 1) and at the Nyquist frequency (z = -1) follows from them.
double SectionGainAt(const Bytes& raw, std::size_t offset, double z)
{
    auto w = [&](int k) { return WordAt(raw, offset + 4 * std::size_t(k)) / 8388608.0; };
    return (w(2) + w(3) * z + w(4) * z * z) / (1.0 - w(0) * z - w(1) * z * z);
}

// The 12 dB Butterworth high-pass section at index 85 (40.14 Hz) from the
// worked example; a 24 dB Linkwitz-Riley is that section twice.
const std::vector<std::int32_t> kHighPass85Section{WordOfBytes(0x00FF8642), WordOfBytes(0x0F807984),
                                                   WordOfBytes(0x007FC32F), WordOfBytes(0x0F0079A1),
                                                   WordOfBytes(0x007FC32F)};
// Limiter times for a high-pass at index 85: attack 16 ms, release 16 times that.
const std::vector<std::int32_t> kLimiterTimes85{WordOfBytes(0x00001553), WordOfBytes(0x007FEAAC),
                                                WordOfBytes(0x00000155), WordOfBytes(0x007FFEAA)};

std::vector<std::int32_t> LimiterTimesForAttack(int attackIndex)
{
    const double ta = 0.000125 * std::pow(std::sqrt(2.0), attackIndex);
    const double ca = std::exp(-1.0 / (96000.0 * ta));
    const double cr = std::exp(-1.0 / (96000.0 * ta * 16.0));
    return {Word(1.0 - ca), Word(ca), Word(1.0 - cr), Word(cr)};
}

// ---------------------------------------------------------------------------
// Closed-form magnitudes of the analog prototypes the response is made of

// A 24 dB Linkwitz-Riley stage is a 12 dB Butterworth squared:
// |H_LP| = 1 / (1 + w^4), |H_HP| = w^4 / (1 + w^4).
double LinkwitzRiley24LowPassDb(double f, double fc) { return -20.0 * std::log10(1.0 + std::pow(f / fc, 4)); }
double LinkwitzRiley24HighPassDb(double f, double fc) { return -20.0 * std::log10(1.0 + std::pow(fc / f, 4)); }

double WidthQ(int w) { return 0.25 * std::pow(2.0, (108 - w) / 12.0); }

// Peaking band (s^2 + s A/Q + 1) / (s^2 + s/(AQ) + 1) with A = 10^(G/40):
// exactly G dB at its centre.
double PeakingDb(double f, double fc, double gainDb, int width)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double q = WidthQ(width);
    const std::complex<double> s(0.0, f / fc);
    return 20.0 * std::log10(std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
}

// Notch (s^2 + 1) / (s^2 + s/Q + 1): a zero on the axis at its centre.
double NotchDb(double f, double fc, int width)
{
    const double q = WidthQ(width);
    const std::complex<double> s(0.0, f / fc);
    return 20.0 * std::log10(std::abs((s * s + 1.0) / (s * s + s / q + 1.0)));
}

// ---------------------------------------------------------------------------

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    std::string WriteFile(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = PathOf(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static Bytes ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string DefaultFile() const { return WriteFile("default.kvx", KvxFile::NewDocument().Serialize()); }
    std::string NonDefaultFile() const { return WriteFile("custom.kvx", NonDefaultDocument().Serialize()); }

    fs::path m_dir;
};

// ---------------------------------------------------------------------------
// new

TEST_F(CliTest, NewWritesTheDefaultDocumentByteForByte)
{
    const std::string out = PathOf("fresh.kvx");
    const CliRun r = RunCli({"new", out});
    ASSERT_EQ(r.status, 0) << Describe(r);
    const Bytes bytes = ReadFile(out);
    ASSERT_EQ(bytes.size(), 10192u);
    const Bytes head{0x0D, 0x17, 0x31, 0x00, 0x0A, 0x00, 0x04, 0x00, 0x0C, 0x00, 0x02, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // A fresh program holds no spare text or value and zeros after every
    // terminator, so the whole image is determined.
    const Bytes expected = KvxFile::NewDocument().Serialize();
    ASSERT_EQ(expected.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], expected[i]) << "first difference at byte " << i;
}

// ---------------------------------------------------------------------------
// show

// Finds the fragments one after another in text; reports the first missing one.
::testing::AssertionResult ContainsInOrder(const std::string& text, const std::vector<std::string>& fragments)
{
    std::size_t pos = 0;
    for (const std::string& f : fragments) {
        const std::size_t at = text.find(f, pos);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << f << "\" not found after offset " << pos << " in:\n"
                                                 << text;
        pos = at + f.size();
    }
    return ::testing::AssertionSuccess();
}

struct ShowBlocks {
    // Per slot: the slot's header line and the text of Output 1 and Output 2.
    std::vector<std::string> header;
    std::vector<std::array<std::string, 2>> output;
};

// Splits show's listing at the slot lines "P<s> : <name>" (which must come in
// slot order) and, inside a slot, at "Output 1" and "Output 2".
::testing::AssertionResult SplitShow(const std::string& text, ShowBlocks& blocks)
{
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::size_t> starts;
    for (int s = 0; s < 10; ++s) {
        const std::string tag = "P" + std::to_string(s) + " : ";
        std::size_t k = starts.empty() ? 0 : starts.back() + 1;
        while (k < lines.size() && lines[k].rfind(tag, 0) != 0)
            ++k;
        if (k == lines.size())
            return ::testing::AssertionFailure() << "no line starting \"" << tag << "\" in slot order in:\n" << text;
        starts.push_back(k);
    }
    starts.push_back(lines.size());
    for (int s = 0; s < 10; ++s) {
        blocks.header.push_back(lines[starts[std::size_t(s)]]);
        std::string body;
        for (std::size_t k = starts[std::size_t(s)] + 1; k < starts[std::size_t(s) + 1]; ++k)
            body += lines[k] + "\n";
        const std::size_t o1 = body.find("Output 1");
        const std::size_t o2 = body.find("Output 2");
        if (o1 == std::string::npos || o2 == std::string::npos || o2 < o1)
            return ::testing::AssertionFailure() << "slot " << s << " lacks Output 1 then Output 2:\n" << body;
        blocks.output.push_back({body.substr(o1, o2 - o1), body.substr(o2)});
    }
    return ::testing::AssertionSuccess();
}

struct BandTexts {
    std::string freq, width, gain, type;
};

std::vector<std::string> OutputFragments(const std::string& highPass, const std::string& lowPass,
                                         const std::string& gain, const std::string& delay, const std::string& limiter,
                                         const std::vector<BandTexts>& bands)
{
    std::vector<std::string> f{highPass, lowPass, gain, delay, limiter};
    for (const BandTexts& b : bands) {
        f.push_back(b.freq);
        f.push_back(b.width);
        f.push_back(b.gain);
        f.push_back(b.type);
    }
    return f;
}

TEST_F(CliTest, ShowListsEverySlotOfANewDocumentWithTheReportTexts)
{
    const CliRun r = RunCli({"show", DefaultFile()});
    ASSERT_EQ(r.status, 0) << Describe(r);
    ShowBlocks blocks;
    ASSERT_TRUE(SplitShow(r.out, blocks));
    const std::vector<BandTexts> flatBands(8, BandTexts{" 1k00Hz", " 3.0", " +0.0dB", "PEQ"});
    // 85 = 40.14 Hz, 277 = 1618 Hz, 413 = 22.19 kHz; attack follows the
    // high-pass: 16 ms below index 108, 0.5 ms below 288; release is 16 times.
    const auto out1 = OutputFragments(" 40.1Hz  24dB Link/Riley", " 1k62Hz  24dB Link/Riley", " +0.0dB", " 0.0000 mS",
                                      "Attack:  16mS  Release: x16  at +0dB", flatBands);
    const auto out2 = OutputFragments(" 1k62Hz  24dB Link/Riley", " 22k2Hz  24dB Link/Riley", " +0.0dB", " 0.0000 mS",
                                      "Attack: 0.5mS  Release: x16  at +0dB", flatBands);
    for (int s = 0; s < 10; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        EXPECT_EQ(blocks.header[std::size_t(s)], "P" + std::to_string(s) + " : Preset " + std::to_string(s));
        EXPECT_TRUE(ContainsInOrder(blocks.output[std::size_t(s)][0], out1));
        EXPECT_TRUE(ContainsInOrder(blocks.output[std::size_t(s)][1], out2));
    }
}

TEST_F(CliTest, ShowFollowsTheSlotTableAndShowsOffDefaultTexts)
{
    const CliRun r = RunCli({"show", NonDefaultFile()});
    ASSERT_EQ(r.status, 0) << Describe(r);
    ShowBlocks blocks;
    ASSERT_TRUE(SplitShow(r.out, blocks));
    EXPECT_EQ(blocks.header[0], "P0 : B\u00E4ss");
    EXPECT_EQ(blocks.header[3], "P3 : Preset 0");
    EXPECT_EQ(blocks.header[7], "P7 : ABCDEFGHIJKLMNOP") << "at most 16 characters";
    // Record 0 in slot 3: high-pass at index 12 (below 10 Hz, attack 45 ms),
    // low-pass off at 433, a stored gain of 20 read as the clamp's 30,
    // polarity inverted, delay 96 samples = 1 ms, limiter 262 read as 6.
    const auto out1 = OutputFragments(" <10Hz  24dB Link/Riley", ">32k0Hz  48dB Butterworth", "+12.0dB   (-180')",
                                      " 1.0000 mS", "Attack:  45mS  Release: x16  at -6dB",
                                      {
                                          {" 1k00Hz", " 3.0", " +0.0dB", "PEQ"},
                                          {" 1k00Hz", " 3.0", "-12.5dB", "PEQ"},
                                          {" 1k00Hz", " 3.0", "Bypassed", "PEQ"},
                                          {" 1k00Hz", "90\u00B0", "N/A", "Phase"},
                                          {" 1k00Hz", "1.00", "N/A", "AllPass"},
                                          {" 1k00Hz", "N/A", "N/A", "Ellip.LP"},
                                          {" 91.9Hz", " 3.0", " +0.0dB", "PEQ"},
                                          {">32k0Hz", " 128", " +0.0dB", "PEQ"},
                                      });
    EXPECT_TRUE(ContainsInOrder(blocks.output[3][0], out1));
    // Record 3 in slot 0: +12 dB, the 1 ms delay, and band 1 at -12.5 dB.
    EXPECT_TRUE(ContainsInOrder(blocks.output[0][0],
                                {"+12.0dB", " 1.0000 mS", "at -6dB", " 1k00Hz", " 3.0", " +6.0dB", "PEQ", "-12.5dB"}));
    EXPECT_TRUE(ContainsInOrder(blocks.output[0][1], {" +0.0dB   (-180')"}));
    EXPECT_EQ(blocks.output[0][0].find("(-180')"), std::string::npos) << "only output 2 of record 3 is inverted";
}

// A terminal acts on C0 controls, DEL and the C1 controls (U+0080..U+009F,
// two bytes C2 80..C2 9F in UTF-8); the listing's own line ends are the only
// control characters it may carry.
::testing::AssertionResult NoControlCharacters(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((c < 0x20 && c != '\n') || c == 0x7F || c1)
            return ::testing::AssertionFailure() << "control byte " << int(c) << " at offset " << i;
    }
    return ::testing::AssertionSuccess();
}

struct EscapeCase {
    const char* label;
    std::u16string name; // at most 16 code units
    std::u16string notes;
    std::string nameShown; // after "P<s> : "
    std::string notesLine;
};

class CliShowEscapeTest : public CliTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(CliShowEscapeTest, ControlCharactersInNamesAndNotesArePrintedEscaped)
{
    KvxFile f = KvxFile::NewDocument();
    SetText(f.presets[2].name, GetParam().name);
    SetText(f.presets[2].notes, GetParam().notes);
    const CliRun r = RunCli({"show", WriteFile("controls.kvx", f.Serialize())});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(NoControlCharacters(r.out));
    ShowBlocks blocks;
    ASSERT_TRUE(SplitShow(r.out, blocks));
    EXPECT_EQ(blocks.header[2], "P2 : " + GetParam().nameShown);
    const std::vector<std::string> slot2 = Lines(blocks.output[2][1]);
    EXPECT_EQ(slot2.back(), GetParam().notesLine);
    // The notes close every slot's listing, the untouched ones too.
    EXPECT_EQ(Lines(blocks.output[3][1]).back(), "  Notes: (None)");
    EXPECT_EQ(blocks.header[3], "P3 : Preset 3");
}

INSTANTIATE_TEST_SUITE_P(Cli, CliShowEscapeTest,
                         ::testing::Values(EscapeCase{"ClearScreen", u"\x1B[2J\x1B[H", u"\x1B]0;title\x07",
                                                      "\\x1B[2J\\x1B[H", "  Notes: \\x1B]0;title\\x07"},
                                           EscapeCase{"LineEnds", u"a\tb\rc\nd", u"first line\r\nsecond line",
                                                      "a\\tb\\rc\\nd", "  Notes: first line\\r\\nsecond line"},
                                           EscapeCase{"DeleteAndC1", u"x\x7Fy\u009B2J", u"\u0085next\u009Fend",
                                                      "x\\x7Fy\\u009B2J", "  Notes: \\u0085next\\u009Fend"},
                                           // Escapes read back without ambiguity: a typed backslash is doubled.
                                           EscapeCase{"Backslash", u"C:\\x1B", u"\\n is not a line end", "C:\\\\x1B",
                                                      "  Notes: \\\\n is not a line end"},
                                           // Printable text outside ASCII passes untouched, U+00A0 too, whose
                                           // lead byte C2 it shares with the C1 controls.
                                           EscapeCase{"PrintableKept", u"B\u00E4ss\u00A0\u20AC", u"",
                                                      "B\u00E4ss\u00A0\u20AC", "  Notes:"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// show --json

nlohmann::json ParseJson(const CliRun& r)
{
    nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "stdout is not one JSON value:\n" << r.out.substr(0, 2000);
    return j;
}

TEST_F(CliTest, ShowJsonOfANewDocumentHoldsEveryDefault)
{
    const CliRun r = RunCli({"show", "--json", DefaultFile()});
    ASSERT_EQ(r.status, 0) << Describe(r);
    const nlohmann::json j = ParseJson(r);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["version"], 5901);
    EXPECT_EQ(j["unitType"], 49);
    EXPECT_EQ(j["peqBandsInUse"], 8);
    ASSERT_EQ(j["presetOrder"], nlohmann::json({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(j["presets"].is_array());
    ASSERT_EQ(j["presets"].size(), 10u);
    // Crossover corners per channel: outputs 1 and 2 split at 277, the two
    // unused channels from below 10 Hz to above 32 kHz.
    const int corners[4][2] = {{85, 277}, {277, 413}, {12, 433}, {12, 433}};
    const nlohmann::json flatBand = {{"freq", 252}, {"gain", 0}, {"width", 65}, {"bypass", 0}, {"type", 0}};
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE("record " + std::to_string(p));
        const nlohmann::json& pr = j["presets"][std::size_t(p)];
        EXPECT_EQ(pr["name"], "Preset " + std::to_string(p));
        EXPECT_EQ(pr["notes"], "(None)");
        EXPECT_EQ(pr["spareText"], "");
        EXPECT_EQ(pr["spareValue"], 0);
        ASSERT_EQ(pr["channels"].size(), 4u);
        for (int c = 0; c < 4; ++c) {
            const nlohmann::json& ch = pr["channels"][std::size_t(c)];
            EXPECT_EQ(ch["flags"], 0);
            EXPECT_EQ(ch["gain"], 150);
            EXPECT_EQ(ch["delay"], 0);
            EXPECT_EQ(ch["highPassFreq"], corners[c][0]) << "channel " << c;
            EXPECT_EQ(ch["lowPassFreq"], corners[c][1]) << "channel " << c;
            EXPECT_EQ(ch["highPassType"], 6);
            EXPECT_EQ(ch["lowPassType"], 6);
            EXPECT_EQ(ch["spareA"], 8);
            EXPECT_EQ(ch["spareB"], 2);
            EXPECT_EQ(ch["limiterLevel"], 0);
            ASSERT_EQ(ch["peq"].size(), 12u);
            for (const nlohmann::json& band : ch["peq"])
                EXPECT_EQ(band, flatBand);
        }
    }
}

TEST_F(CliTest, ShowJsonReportsTheStoredIntegersOfAHandWrittenFile)
{
    const CliRun r = RunCli({"show", "--json", NonDefaultFile()});
    ASSERT_EQ(r.status, 0) << Describe(r);
    const nlohmann::json j = ParseJson(r);
    EXPECT_EQ(j["version"], 5900);
    EXPECT_EQ(j["unitType"], 49) << "a 5900 file has no unit-type word and means KV200";
    EXPECT_EQ(j["presetOrder"], nlohmann::json({3, 1, 2, 0, 4, 5, 6, 7, 8, 9}));
    // By record index, not by slot.
    const nlohmann::json& r3 = j["presets"][3];
    EXPECT_EQ(r3["name"], "B\u00E4ss") << "the text ends at its terminator";
    EXPECT_EQ(r3["notes"], std::string(250, 'n'));
    EXPECT_EQ(r3["spareText"], "sp\U0001D11Ere") << "a surrogate pair is one character";
    EXPECT_EQ(r3["spareValue"], 65535) << "the word is zero-extended";
    const nlohmann::json& o1 = r3["channels"][0];
    EXPECT_EQ(o1["delay"], 96);
    EXPECT_EQ(o1["gain"], 30);
    EXPECT_EQ(o1["limiterLevel"], 262) << "stored, not the low 8 bits a reader sees";
    EXPECT_EQ(o1["peq"][0], nlohmann::json({{"freq", 252}, {"gain", 60}, {"width", 65}, {"bypass", 0}, {"type", 0}}));
    EXPECT_EQ(o1["peq"][1], nlohmann::json({{"freq", 300}, {"gain", -125}, {"width", 70}, {"bypass", 0}, {"type", 0}}));
    EXPECT_EQ(r3["channels"][1]["flags"], 2);
    EXPECT_EQ(r3["channels"][2]["spareA"], 200);
    EXPECT_EQ(r3["channels"][3]["spareB"], 255);
    const nlohmann::json& r0 = j["presets"][0];
    EXPECT_EQ(r0["name"], "Preset 0");
    EXPECT_EQ(r0["channels"][0]["gain"], 20) << "the stored gain, outside the 30..450 a reader sees";
    EXPECT_EQ(r0["channels"][0]["lowPassType"], 10);
    EXPECT_EQ(r0["channels"][0]["peq"][2]["bypass"], 1);
    EXPECT_EQ(r0["channels"][0]["peq"][5]["type"], 11);
    EXPECT_EQ(j["presets"][5]["channels"][0]["peq"][1]["type"], 7);
    EXPECT_EQ(j["presets"][7]["name"], "ABCDEFGHIJKLMNOPQ") << "no terminator: all 17 stored characters";
    const nlohmann::json& r8name = j["presets"][8]["name"];
    ASSERT_TRUE(r8name.is_string());
    const std::string lone = r8name.get<std::string>();
    EXPECT_TRUE(lone.size() >= 3 && lone.front() == 'A' && lone.back() == 'B') << lone;
}

TEST_F(CliTest, ShowJsonReadsShortCountsAndIgnoresTrailingBytes)
{
    // Three presets of two channels, twelve bands with no reserve: records
    // 3..9 and channels 2, 3 keep what the new document gave them.
    KvxFile f = KvxFile::NewDocument();
    f.presetCount = 3;
    f.channelCount = 2;
    f.bandReserve = 0;
    for (int p = 0; p < 10; ++p) {
        SetText(f.presets[std::size_t(p)].name, u"From file");
        for (KvxChannel& ch : f.presets[std::size_t(p)].channels)
            ch.delay = 7;
    }
    Bytes bytes = f.Serialize();
    bytes.insert(bytes.end(), 100, 0xEE);
    const CliRun r = RunCli({"show", "--json", WriteFile("short.kvx", bytes)});
    ASSERT_EQ(r.status, 0) << Describe(r);
    const nlohmann::json j = ParseJson(r);
    EXPECT_EQ(j["peqBandsInUse"], 12);
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE("record " + std::to_string(p));
        const nlohmann::json& pr = j["presets"][std::size_t(p)];
        EXPECT_EQ(pr["name"], p < 3 ? "From file" : "Preset " + std::to_string(p));
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(pr["channels"][std::size_t(c)]["delay"], p < 3 && c < 2 ? 7 : 0) << "channel " << c;
    }
}

// ---------------------------------------------------------------------------
// response

struct ResponseRow {
    std::string hzText, dbText;
    double hz = 0.0;
    double db = 0.0;
};

// Checks the CSV shape (header, 420 numbered rows, four decimals or -inf)
// and returns the rows.
::testing::AssertionResult ParseResponse(const std::string& csv, std::vector<ResponseRow>& rows)
{
    static const std::regex dbShape("^(-?[0-9]+\\.[0-9]{4}|-inf)$");
    const std::vector<std::string> lines = Lines(csv);
    if (lines.empty() || lines[0] != "point,hz,db")
        return ::testing::AssertionFailure() << "header is not point,hz,db:\n" << csv.substr(0, 200);
    if (lines.size() != 421)
        return ::testing::AssertionFailure() << lines.size() - 1 << " rows, not 420";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t c1 = line.find(',');
        const std::size_t c2 = line.find(',', c1 + 1);
        if (c1 == std::string::npos || c2 == std::string::npos || line.find(',', c2 + 1) != std::string::npos)
            return ::testing::AssertionFailure() << "row " << i << " is not three fields: " << line;
        if (line.substr(0, c1) != std::to_string(i - 1))
            return ::testing::AssertionFailure() << "row " << i << " is not point " << i - 1 << ": " << line;
        ResponseRow row;
        row.hzText = line.substr(c1 + 1, c2 - c1 - 1);
        row.dbText = line.substr(c2 + 1);
        if (!std::regex_match(row.dbText, dbShape))
            return ::testing::AssertionFailure() << "db field of row " << i << " is " << row.dbText;
        char* end = nullptr;
        row.hz = std::strtod(row.hzText.c_str(), &end);
        if (row.hzText.empty() || *end != '\0')
            return ::testing::AssertionFailure() << "hz field of row " << i << " is " << row.hzText;
        row.db = row.dbText == "-inf" ? -std::numeric_limits<double>::infinity() : std::stod(row.dbText);
        rows.push_back(row);
    }
    return ::testing::AssertionSuccess();
}

struct ResponseCase {
    const char* label;
    bool custom; // the hand-written document instead of a new one
    const char* slot;
    const char* output;
    // Closed-form magnitude at point frequency f; NaN where the point must read -inf.
    double (*expectedDb)(double f, int point);
};

double NewOutput1Db(double f, int)
{
    return LinkwitzRiley24HighPassDb(f, FreqHz(85)) + LinkwitzRiley24LowPassDb(f, FreqHz(277));
}

double NewOutput2Db(double f, int)
{
    return LinkwitzRiley24HighPassDb(f, FreqHz(277)) + LinkwitzRiley24LowPassDb(f, FreqHz(413));
}

// Whether the documented point grid hits the notch centre exactly, so that
// the numerator vanishes: w = f * (1 / fc) == 1.
bool NotchHitExactly()
{
    const double fc = FreqHz(kNotchIndex);
    return FreqHz(kNotchIndex) * (1.0 / fc) == 1.0;
}

// Record 5 (slot 5): the bypassed band and the phase band add nothing.
double BandsOutput1Db(double f, int point)
{
    if (point + 12 == kNotchIndex && NotchHitExactly())
        return std::numeric_limits<double>::quiet_NaN();
    return NewOutput1Db(f, point) + PeakingDb(f, FreqHz(kBoostIndex), 6.0, 65) + NotchDb(f, FreqHz(kNotchIndex), 65);
}

class CliResponseTest : public CliTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(CliResponseTest, MatchesTheClosedFormMagnitudeAtEveryPoint)
{
    const ResponseCase& c = GetParam();
    const CliRun r =
        RunCli({"response", c.custom ? NonDefaultFile() : DefaultFile(), "--slot", c.slot, "--output", c.output});
    ASSERT_EQ(r.status, 0) << Describe(r);
    std::vector<ResponseRow> rows;
    ASSERT_TRUE(ParseResponse(r.out, rows));
    for (int i = 0; i < 420; ++i) {
        const ResponseRow& row = rows[std::size_t(i)];
        const double f = FreqHz(i + 12);
        // Six significant digits at least.
        ASSERT_NEAR(row.hz, f, f * 5e-6) << "point " << i << " hz " << row.hzText;
        const double want = c.expectedDb(f, i);
        if (std::isnan(want))
            EXPECT_EQ(row.dbText, "-inf") << "point " << i;
        else
            EXPECT_NEAR(row.db, want, 0.01) << "point " << i << " (" << f << " Hz)";
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliResponseTest,
                         ::testing::Values(ResponseCase{"NewOutput1", false, "0", "1", NewOutput1Db},
                                           ResponseCase{"NewOutput2", false, "9", "2", NewOutput2Db},
                                           ResponseCase{"BandsInSlot5", true, "5", "1", BandsOutput1Db}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, ResponseReadsWorkedValuesAtTheCrossoverAndTheBandCentres)
{
    // Point i lies at grid index i + 12.
    const CliRun plain = RunCli({"response", DefaultFile(), "--slot", "0", "--output", "1"});
    ASSERT_EQ(plain.status, 0) << Describe(plain);
    std::vector<ResponseRow> rows;
    ASSERT_TRUE(ParseResponse(plain.out, rows));
    EXPECT_NEAR(rows[277 - 12].db, -6.02, 0.1) << "a Linkwitz-Riley low-pass is 6 dB down at its corner";
    EXPECT_NEAR(rows[168 - 12].db, 0.0, 0.1) << "pass band, about 200 Hz";

    const CliRun bands = RunCli({"response", NonDefaultFile(), "--slot", "5", "--output", "1"});
    ASSERT_EQ(bands.status, 0) << Describe(bands);
    rows.clear();
    ASSERT_TRUE(ParseResponse(bands.out, rows));
    const double crossoverAtBoost = NewOutput1Db(FreqHz(kBoostIndex), 0);
    EXPECT_NEAR(rows[kBoostIndex - 12].db - crossoverAtBoost, 6.0, 0.01) << "the +6 dB band at its centre";
    if (NotchHitExactly()) {
        EXPECT_EQ(rows[kNotchIndex - 12].dbText, "-inf") << "the notch centre is a zero of the response";
    }
}

// ---------------------------------------------------------------------------
// response --realised, --phase, --sum

// A CSV of 420 numbered rows under the header; the fields of every row.
::testing::AssertionResult ParseTable(const std::string& csv, const std::string& header,
                                      std::vector<std::vector<std::string>>& rows)
{
    const std::vector<std::string> lines = Lines(csv);
    if (lines.empty() || lines[0] != header)
        return ::testing::AssertionFailure() << "header is not " << header << ":\n" << csv.substr(0, 200);
    if (lines.size() != 421)
        return ::testing::AssertionFailure() << lines.size() - 1 << " rows, not 420";
    const std::size_t columns = static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::istringstream in(lines[i]);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        if (fields.size() != columns || fields[0] != std::to_string(i - 1))
            return ::testing::AssertionFailure()
                   << "row " << i << " is not point " << i - 1 << " with " << columns << " fields: " << lines[i];
        rows.push_back(fields);
    }
    return ::testing::AssertionSuccess();
}

double Number(const std::string& field)
{
    if (field == "-inf")
        return -std::numeric_limits<double>::infinity();
    if (field == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    return std::stod(field);
}

// a - b in degrees, wrapped to [-180, 180).
double PhaseDifference(double a, double b) { return std::remainder(a - b, 360.0); }

// Every added column holds a number with four decimals, or -inf (a
// magnitude) or nan (the phase of nothing); a phase lies in (-180, 180].
::testing::AssertionResult AddedFieldsWellFormed(const std::vector<std::string>& header,
                                                 const std::vector<std::vector<std::string>>& rows, std::size_t from)
{
    static const std::regex shape("^(-?[0-9]+\\.[0-9]{4}|-inf|nan)$");
    for (const auto& row : rows) {
        for (std::size_t k = from; k < row.size(); ++k) {
            if (!std::regex_match(row[k], shape))
                return ::testing::AssertionFailure() << header[k] << " of point " << row[0] << " is " << row[k];
            const double v = Number(row[k]);
            if (header[k] == "phase_deg" && !std::isnan(v) && !(v > -180.0 && v <= 180.0))
                return ::testing::AssertionFailure() << "phase of point " << row[0] << " is " << row[k];
        }
    }
    return ::testing::AssertionSuccess();
}

struct ColumnsCase {
    const char* label;
    std::vector<std::string> options; // after FILE --slot 3
    const char* header;
};

class CliResponseColumnsTest : public CliTest, public ::testing::WithParamInterface<ColumnsCase> {};

// The columns each option adds, in their fixed order; the first three
// columns stay those of the plain response, byte for byte.
TEST_P(CliResponseColumnsTest, HeaderAndFieldsFollowTheOptions)
{
    const std::string in = NonDefaultFile();
    std::vector<std::string> args{"response", in, "--slot", "0"};
    const std::vector<std::string>& options = GetParam().options;
    args.insert(args.end(), options.begin(), options.end());
    const CliRun r = RunCli(args);
    ASSERT_EQ(r.status, 0) << Describe(r);
    // Only the one warning every read of this document gives.
    EXPECT_EQ(r.err, "korvel-cli: " + in +
                         ": values out of range, sent as the nearest legal ones:\n"
                         "  P3 Preset 0: Output 1 gain, Output 1 PEQ 8 frequency\n");
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseTable(r.out, GetParam().header, rows));
    std::vector<std::string> header;
    std::istringstream names(GetParam().header);
    for (std::string name; std::getline(names, name, ',');)
        header.push_back(name);
    const bool sum = std::find(options.begin(), options.end(), "--sum") != options.end();
    EXPECT_TRUE(AddedFieldsWellFormed(header, rows, sum ? 2 : 3));
    if (sum)
        return;
    const CliRun plain = RunCli({"response", in, "--slot", "0", "--output", "1"});
    ASSERT_EQ(plain.status, 0) << Describe(plain);
    const std::vector<std::string> plainLines = Lines(plain.out);
    ASSERT_EQ(plainLines.size(), 421u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i][0] + "," + rows[i][1] + "," + rows[i][2], plainLines[i + 1]) << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliResponseColumnsTest,
    ::testing::Values(ColumnsCase{"Realised", {"--output", "1", "--realised"}, "point,hz,db,realised_db"},
                      ColumnsCase{"Phase", {"--output", "1", "--phase"}, "point,hz,db,phase_deg,group_delay_ms"},
                      ColumnsCase{"RealisedPhase",
                                  {"--output", "1", "--realised", "--phase"},
                                  "point,hz,db,realised_db,phase_deg,group_delay_ms"},
                      ColumnsCase{"PhaseRealised",
                                  {"--phase", "--output", "1", "--realised"},
                                  "point,hz,db,realised_db,phase_deg,group_delay_ms"},
                      ColumnsCase{"Sum", {"--sum"}, "point,hz,db,phase_deg"}),
    [](const auto& info) { return std::string(info.param.label); });

// Closed forms of the unit's crossover sections. A bilinear section with its
// corner prewarped is its analog prototype at the warped frequency
// w = tan(pi f / 96000) / tan(pi fc / 96000), exactly but for the rounding of
// the coefficient words.
double Warped(double f, double fc)
{
    return std::tan(std::numbers::pi * f / 96000.0) / std::tan(std::numbers::pi * fc / 96000.0);
}

// 12 dB Butterworth: 1 / (s^2 + sqrt2 s + 1) and s^2 / (...).
std::complex<double> Butterworth12(double f, double fc, bool highPass)
{
    const std::complex<double> s(0.0, Warped(f, fc));
    const std::complex<double> d = s * s + std::numbers::sqrt2 * s + 1.0;
    return (highPass ? s * s : 1.0) / d;
}

// The high-pass of a corner below 10 Hz is a 12 dB Butterworth at 5 Hz.
constexpr double kGuardHz = 5.0;

// Its group delay in ms: the prototype's sqrt2 (1 + w^2) / (1 + w^4) (in
// units of 1 / corner) times dw / d(2 pi f).
double GuardGroupDelayMs(double f)
{
    const double w = Warped(f, kGuardHz);
    const double x = std::numbers::pi * f / 96000.0;
    const double dw =
        1.0 / (std::cos(x) * std::cos(x) * 2.0 * 96000.0 * std::tan(std::numbers::pi * kGuardHz / 96000.0));
    return std::numbers::sqrt2 * (1.0 + w * w) / (1.0 + w * w * w * w) * dw * 1000.0;
}

double Db(std::complex<double> h) { return 10.0 * std::log10(std::norm(h)); }
double Degrees(std::complex<double> h) { return std::arg(h) * 180.0 / std::numbers::pi; }

// A document whose slot 0 is a two-way Linkwitz-Riley 24 dB crossover at
// index xover: output 1 from the 5 Hz guard to a low-pass there, output 2
// from a high-pass there with its low-pass off; every band bypassed.
constexpr int kCrossIndex = 252; // 1 kHz
KvxFile CrossoverPair(std::uint8_t flags1, std::uint8_t flags2)
{
    KvxFile f = KvxFile::NewDocument();
    KvxChannel& o1 = f.presets[0].channels[0];
    KvxChannel& o2 = f.presets[0].channels[1];
    o1.highPassFreq = 12;
    o1.lowPassFreq = kCrossIndex;
    o2.highPassFreq = kCrossIndex;
    o2.lowPassFreq = 433;
    o1.flags = flags1;
    o2.flags = flags2;
    for (KvxChannel* o : {&o1, &o2})
        for (KvxBand& b : o->peq)
            b.bypass = 1;
    return f;
}

// Output 1 and 2 of CrossoverPair as closed forms.
std::complex<double> PairLowPass(double f)
{
    const std::complex<double> lp = Butterworth12(f, FreqHz(kCrossIndex), false);
    return Butterworth12(f, kGuardHz, true) * lp * lp;
}
std::complex<double> PairHighPass(double f)
{
    const std::complex<double> hp = Butterworth12(f, FreqHz(kCrossIndex), true);
    return hp * hp;
}

// The guard's poles lie within 3e-4 of z = 1, where the 23-bit words move
// them visibly: its phase follows the closed form to 0.01 degrees from about
// 50 Hz on, its group delay to 0.0002 ms from about 100 Hz on.
constexpr double kGuardPhaseFromHz = 60.0;
constexpr double kGuardDelayFromHz = 120.0;

TEST_F(CliTest, SumOfAnInPhaseLinkwitzRileyPairIsFlatAndItsInvertedPairNullsAtTheCrossover)
{
    const CliRun inPhase =
        RunCli({"response", WriteFile("pair.kvx", CrossoverPair(0, 0).Serialize()), "--slot", "0", "--sum"});
    ASSERT_EQ(inPhase.status, 0) << Describe(inPhase);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseTable(inPhase.out, "point,hz,db,phase_deg", rows));
    for (int i = 0; i < 420; ++i) {
        const double f = FreqHz(i + 12);
        if (f < kGuardPhaseFromHz)
            continue;
        const std::vector<std::string>& row = rows[std::size_t(i)];
        // Linkwitz-Riley low- and high-pass add up to an all-pass.
        EXPECT_NEAR(Number(row[2]), 0.0, 0.01) << "point " << i << " (" << f << " Hz)";
        const std::complex<double> want = PairLowPass(f) + PairHighPass(f);
        EXPECT_NEAR(PhaseDifference(Number(row[3]), Degrees(want)), 0.0, 0.01) << "point " << i << " (" << f << " Hz)";
    }
    // The all-pass turns by 180 degrees at the crossover.
    EXPECT_NEAR(std::abs(Number(rows[kCrossIndex - 12][3])), 180.0, 1.0);

    const CliRun inverted =
        RunCli({"response", WriteFile("inverted.kvx", CrossoverPair(0, 2).Serialize()), "--slot", "0", "--sum"});
    ASSERT_EQ(inverted.status, 0) << Describe(inverted);
    rows.clear();
    ASSERT_TRUE(ParseTable(inverted.out, "point,hz,db,phase_deg", rows));
    // The halves are equal at the crossover, so their difference nulls; only
    // the guard's phase on output 1 (0.4 degrees at 1 kHz) keeps the null at
    // -49 dB. Two octaves away one half alone is left, a fraction of a dB down.
    const double fc = FreqHz(kCrossIndex);
    EXPECT_LT(Number(rows[kCrossIndex - 12][2]), -45.0);
    EXPECT_NEAR(Number(rows[kCrossIndex - 12][2]), Db(PairLowPass(fc) - PairHighPass(fc)), 0.1);
    for (int octaves : {-2, 2}) {
        const int i = kCrossIndex - 12 + 36 * octaves;
        const double f = FreqHz(i + 12);
        EXPECT_NEAR(Number(rows[std::size_t(i)][2]), Db(PairLowPass(f) - PairHighPass(f)), 0.01) << f << " Hz";
    }
}

TEST_F(CliTest, SumWithAMutedOutputIsTheOtherOutputsRealisedResponse)
{
    const std::string in = WriteFile("muted.kvx", CrossoverPair(1, 0).Serialize());
    const CliRun sum = RunCli({"response", in, "--slot", "0", "--sum"});
    const CliRun other = RunCli({"response", in, "--slot", "0", "--output", "2", "--realised", "--phase"});
    ASSERT_EQ(sum.status, 0) << Describe(sum);
    ASSERT_EQ(other.status, 0) << Describe(other);
    std::vector<std::vector<std::string>> summed;
    std::vector<std::vector<std::string>> alone;
    ASSERT_TRUE(ParseTable(sum.out, "point,hz,db,phase_deg", summed));
    ASSERT_TRUE(ParseTable(other.out, "point,hz,db,realised_db,phase_deg,group_delay_ms", alone));
    int compared = 0;
    for (std::size_t i = 0; i < 420; ++i) {
        const double db = Number(alone[i][3]);
        // Deep in the stop band the magnitude of a sum and that of a cascade
        // are evaluated differently; the output passes from -60 dB on.
        if (db < -60.0)
            continue;
        ++compared;
        EXPECT_NEAR(Number(summed[i][2]), db, 0.0002) << "point " << i;
        EXPECT_NEAR(PhaseDifference(Number(summed[i][3]), Number(alone[i][4])), 0.0, 0.0002) << "point " << i;
    }
    EXPECT_GT(compared, 200);
}

TEST_F(CliTest, SumOfAnOutputAndItsInvertedTwinCancelsExactly)
{
    // Two outputs alike in everything but polarity: the gain words are exact
    // negatives of each other, so the sum is zero at every point.
    KvxFile f = KvxFile::NewDocument();
    KvxChannel& o1 = f.presets[4].channels[0];
    o1.delay = 20;
    o1.gain = 130;
    o1.peq[0] = {kBoostIndex, 60, 65, 0, 0};
    KvxChannel o2 = o1;
    o2.flags = 2;
    f.presets[4].channels[1] = o2;
    const CliRun r = RunCli({"response", WriteFile("twins.kvx", f.Serialize()), "--slot", "4", "--sum"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseTable(r.out, "point,hz,db,phase_deg", rows));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][2], "-inf") << "point " << i;
        EXPECT_EQ(rows[i][3], "nan") << "point " << i << ": nothing has no phase";
    }
}

struct DelayCase {
    const char* label;
    int delay; // samples at 96 kHz
    bool inverted;
};

class CliDelayPhaseTest : public CliTest, public ::testing::WithParamInterface<DelayCase> {
protected:
    // Output 1 of slot 0 with the delay and polarity given and no filter but
    // the 5 Hz guard, as --phase writes it.
    std::vector<std::vector<std::string>> PhaseRows(int delay, bool inverted)
    {
        KvxFile f = KvxFile::NewDocument();
        KvxChannel& o = f.presets[0].channels[0];
        o.highPassFreq = 12;
        o.lowPassFreq = 433;
        o.delay = static_cast<std::uint16_t>(delay);
        o.flags = inverted ? 2 : 0;
        for (KvxBand& b : o.peq)
            b.bypass = 1;
        const CliRun r =
            RunCli({"response", WriteFile("delay.kvx", f.Serialize()), "--slot", "0", "--output", "1", "--phase"});
        EXPECT_EQ(r.status, 0) << Describe(r);
        std::vector<std::vector<std::string>> rows;
        EXPECT_TRUE(ParseTable(r.out, "point,hz,db,phase_deg,group_delay_ms", rows));
        return rows;
    }
};

// d samples turn the phase by -360 f d / 96000 degrees and add d / 96 ms of
// group delay; an inverted polarity adds 180 degrees and no delay. Against
// the same output without them at every point, and against the closed form
// of the guard where its words leave it alone.
TEST_P(CliDelayPhaseTest, PhaseAndGroupDelayOfTheDelay)
{
    const int d = GetParam().delay;
    const bool inverted = GetParam().inverted;
    const auto rows = PhaseRows(d, inverted);
    const auto plain = PhaseRows(0, false);
    ASSERT_EQ(rows.size(), 420u);
    ASSERT_EQ(plain.size(), 420u);
    for (int i = 0; i < 420; ++i) {
        const std::size_t k = std::size_t(i);
        const double hz = FreqHz(i + 12);
        // Whole cycles of the delay drop out before the angle is formed.
        const double cycles = hz * d / 96000.0;
        const double turn = -360.0 * (cycles - std::floor(cycles)) + (inverted ? 180.0 : 0.0);
        const double phase = Number(rows[k][3]);
        const double ms = Number(rows[k][4]);
        EXPECT_NEAR(PhaseDifference(phase - Number(plain[k][3]), turn), 0.0, 0.0003)
            << "point " << i << " (" << hz << " Hz)";
        EXPECT_NEAR(ms - Number(plain[k][4]), d / 96.0, 0.0002) << "point " << i << " (" << hz << " Hz)";
        if (hz >= kGuardPhaseFromHz) {
            EXPECT_NEAR(PhaseDifference(phase, turn + Degrees(Butterworth12(hz, kGuardHz, true))), 0.0, 0.01)
                << "point " << i << " (" << hz << " Hz)";
        }
        if (hz >= kGuardDelayFromHz) {
            EXPECT_NEAR(ms, d / 96.0 + GuardGroupDelayMs(hz), 0.0002) << "point " << i << " (" << hz << " Hz)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliDelayPhaseTest,
                         ::testing::Values(DelayCase{"NoDelay", 0, false}, DelayCase{"Delay37", 37, false},
                                           DelayCase{"Delay37Inverted", 37, true}, DelayCase{"Delay2000", 2000, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// frames

::testing::AssertionResult ParseFrames(const std::string& text, std::vector<Bytes>& frames)
{
    for (const std::string& line : Lines(text)) {
        const auto bytes = ParseHexLine(line);
        if (!bytes)
            return ::testing::AssertionFailure()
                   << "not uppercase hex bytes split by single spaces: \"" << line << "\"";
        frames.push_back(*bytes);
    }
    return ::testing::AssertionSuccess();
}

std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

struct FrameExpectation {
    std::uint8_t kind;     // write kind, byte 6
    Bytes rawPrefix;       // the raw body starts with these bytes
    std::size_t rawLength; // raw body length
};

// The 29 frames that send a preset, in order: both outputs silenced, delay,
// per output the crossover, eight bands, limiter times and level, then the
// real gains last.
std::vector<FrameExpectation> PresetSequence()
{
    std::vector<FrameExpectation> seq{{1, {0x73}, 9}, {1, {0x75}, 9}, {1, {0xFA}, 13}};
    for (int o = 0; o < 2; ++o) {
        const std::uint8_t base = o == 0 ? 0 : 0x18; // output 2 blocks sit 0x18 above output 1's
        seq.push_back({1, {std::uint8_t(0x4F + base)}, 41});
        seq.push_back({1, {std::uint8_t(0x51 + base)}, 41});
        for (int b = 0; b < 8; ++b)
            seq.push_back({1, {std::uint8_t(0x53 + base + b)}, 21});
        seq.push_back({1, {std::uint8_t(o == 0 ? 0xB5 : 0xBA)}, 17});
        seq.push_back({2, {std::uint8_t(o)}, 2});
    }
    seq.push_back({1, {0x73}, 9});
    seq.push_back({1, {0x75}, 9});
    return seq;
}

TEST_F(CliTest, FramesOfANewDocumentSendTheDefaultPresetInOrder)
{
    const CliRun r = RunCli({"frames", DefaultFile(), "--slot", "4"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    std::vector<Bytes> frames;
    ASSERT_TRUE(ParseFrames(r.out, frames));
    const std::vector<FrameExpectation> seq = PresetSequence();
    ASSERT_EQ(frames.size(), seq.size());
    std::vector<Bytes> raw;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k) + ": " + Hex(frames[k]));
        ASSERT_TRUE(IsWriteFrame(frames[k], 0x31));
        EXPECT_EQ(frames[k][6], seq[k].kind);
        raw.push_back(RawBody(frames[k]));
        ASSERT_EQ(raw.back().size(), seq[k].rawLength);
        EXPECT_TRUE(std::equal(seq[k].rawPrefix.begin(), seq[k].rawPrefix.end(), raw.back().begin()));
    }
    const Bytes silent(8, 0);
    EXPECT_EQ(Bytes(raw[0].begin() + 1, raw[0].end()), silent) << "GainZero output 1";
    EXPECT_EQ(Bytes(raw[1].begin() + 1, raw[1].end()), silent) << "GainZero output 2";
    EXPECT_EQ(Bytes(raw[2].begin() + 1, raw[2].end()), Bytes(12, 0)) << "both delays 0";
    // Output 1's 24 dB Linkwitz-Riley high-pass at index 85 is the worked
    // 12 dB Butterworth section twice.
    EXPECT_TRUE(WordsNear(raw[3], 1, kHighPass85Section));
    EXPECT_TRUE(WordsNear(raw[3], 21, kHighPass85Section));
    // The other crossover sections: a low-pass passes DC and stops at
    // Nyquist, a high-pass the reverse.
    for (std::size_t k : {std::size_t(4), std::size_t(16)})
        for (std::size_t off : {std::size_t(1), std::size_t(21)}) {
            EXPECT_NEAR(SectionGainAt(raw[k], off, 1.0), 1.0, 1e-4) << "low-pass frame " << k;
            EXPECT_NEAR(SectionGainAt(raw[k], off, -1.0), 0.0, 1e-4) << "low-pass frame " << k;
        }
    for (std::size_t off : {std::size_t(1), std::size_t(21)}) {
        EXPECT_NEAR(SectionGainAt(raw[15], off, 1.0), 0.0, 1e-4) << "output 2 high-pass";
        EXPECT_NEAR(SectionGainAt(raw[15], off, -1.0), 1.0, 1e-4) << "output 2 high-pass";
    }
    // A peaking band with no gain: b0/a0 = 1 and numerator = denominator.
    for (std::size_t k : {5, 12, 17, 24}) {
        const Bytes& body = raw[k];
        EXPECT_NEAR(WordAt(body, 9), 8388608, 1) << "frame " << k;
        EXPECT_NEAR(WordAt(body, 1), -WordAt(body, 13), 1) << "frame " << k;
        EXPECT_NEAR(WordAt(body, 5), -WordAt(body, 17), 1) << "frame " << k;
    }
    EXPECT_TRUE(WordsNear(raw[13], 1, kLimiterTimes85));
    EXPECT_TRUE(WordsNear(raw[25], 1, LimiterTimesForAttack(4))) << "high-pass 277: attack exponent 4";
    EXPECT_EQ(raw[14], Bytes({0x00, 0x00}));
    EXPECT_EQ(raw[26], Bytes({0x01, 0x00}));
    EXPECT_EQ(Hex(frames[27]), "F1 00 12 31 01 0D 01 04 73 00 00 00 00 00 00 00 00 00 3A") << "Gain output 1, 0 dB";
    EXPECT_EQ(Bytes(raw[28].begin() + 1, raw[28].end()), Bytes({0x00, 0x80, 0, 0, 0, 0, 0, 0}))
        << "Gain output 2, 0 dB";
}

TEST_F(CliTest, FramesCarryTheChosenSlotsRecordAsWorkedExamplesGiveIt)
{
    // Slot 0 shows record 3.
    const CliRun r = RunCli({"frames", NonDefaultFile(), "--slot", "0"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    std::vector<Bytes> frames;
    ASSERT_TRUE(ParseFrames(r.out, frames));
    ASSERT_EQ(frames.size(), 29u);
    EXPECT_EQ(Hex(frames[2]), "F1 00 16 31 01 0D 01 01 7A 00 60 00 00 00 00 00 00 00 00 00 00 00 22")
        << "delay 96 samples on output 1";
    EXPECT_EQ(Hex(frames[14]), "F1 00 0A 31 01 0D 02 02 00 7A 38") << "limiter 262 goes as level 6";
    EXPECT_TRUE(WordsNear(RawBody(frames[5]), 1,
                          {WordOfBytes(0x00FD7E54), WordOfBytes(0x0F81F66F), WordOfBytes(0x0080FA06),
                           WordOfBytes(0x0F0281AC), WordOfBytes(0x007D0F8B)}))
        << "+6 dB PEQ at 1 kHz, width 65";
    EXPECT_TRUE(WordsNear(RawBody(frames[27]), 1, {WordOfBytes(0x01FD93C1), 0})) << "gain 30 is +12 dB";
    EXPECT_TRUE(WordsNear(RawBody(frames[28]), 1, {Word(-1.0), 0})) << "output 2 inverted at 0 dB";
}

struct UnitTypeCase {
    const char* label;
    std::uint16_t version;
    std::uint16_t unitTypeWord;
    std::uint8_t frameByte;
};

class CliUnitTypeTest : public CliTest, public ::testing::WithParamInterface<UnitTypeCase> {};

TEST_P(CliUnitTypeTest, EveryFrameAndTheBuildFileCarryTheFilesUnitType)
{
    KvxFile doc = KvxFile::NewDocument();
    doc.version = GetParam().version;
    doc.unitType = GetParam().unitTypeWord;
    const std::string in = WriteFile("typed.kvx", doc.Serialize());
    const CliRun r = RunCli({"frames", in, "--slot", "1"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    std::vector<Bytes> frames;
    ASSERT_TRUE(ParseFrames(r.out, frames));
    ASSERT_EQ(frames.size(), 29u);
    for (const Bytes& f : frames)
        EXPECT_TRUE(IsWriteFrame(f, GetParam().frameByte)) << Hex(f);

    const std::string out = PathOf("typed.bin");
    const CliRun b = RunCli({"build", in, "--slots", "1", "--out", out});
    ASSERT_EQ(b.status, 0) << Describe(b);
    const Bytes file = ReadFile(out);
    ASSERT_EQ(file.size(), 32u + 741u + 8u);
    EXPECT_EQ(file[12], GetParam().frameByte);
    EXPECT_TRUE(IsWriteFrame(Bytes(file.begin() + 32, file.begin() + 32 + 741), GetParam().frameByte));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliUnitTypeTest,
                         ::testing::Values(UnitTypeCase{"KV300", 5901, 50, 0x32}, UnitTypeCase{"KV200", 5901, 49, 0x31},
                                           UnitTypeCase{"Version5900", 5900, 50, 0x31}),
                         [](const auto& info) { return std::string(info.param.label); });

// Slot 4's table entry names record 42, which the document does not have.
class CliSlotHoleTest : public CliTest {
protected:
    std::string HoleFile() const
    {
        KvxFile f = KvxFile::NewDocument();
        f.presets[4].order = 42;
        f.presets[0].channels[0].gain = 300; // what a stand-in record 0 would betray
        return WriteFile("hole.kvx", f.Serialize());
    }
};

TEST_F(CliSlotHoleTest, ResponseRefusesASlotNamingNoRecord)
{
    const CliRun r = RunCli({"response", HoleFile(), "--slot", "4", "--output", "1"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 300);
}

TEST_F(CliSlotHoleTest, FramesAndBuildRefuseASlotNamingNoRecord)
{
    const std::string in = HoleFile();
    const std::string out = PathOf("hole.bin");
    const std::vector<std::vector<std::string>> commands{{"frames", in, "--slot", "4"},
                                                         {"build", in, "--slots", "4", "--out", out}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(out));
}

// ---------------------------------------------------------------------------
// build

constexpr std::size_t kStoreFrameBytes = 741; // L = 740 plus the checksum
constexpr std::size_t kStoreRawBytes = 641;

Bytes StoreFrameAt(const Bytes& file, std::size_t k)
{
    const auto begin = file.begin() + std::ptrdiff_t(32 + k * kStoreFrameBytes);
    return Bytes(begin, begin + std::ptrdiff_t(kStoreFrameBytes));
}

TEST_F(CliTest, BuildWritesHeaderStoreFramesAndEndMark)
{
    const std::string out = PathOf("Preset_0001.bin");
    const CliRun r = RunCli({"build", DefaultFile(), "--slots", "0,2", "--out", out});
    ASSERT_EQ(r.status, 0) << Describe(r);
    const Bytes file = ReadFile(out);
    ASSERT_EQ(file.size(), 1522u) << "32 + 2 x 741 + 8";
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Bytes(8, 0));
    EXPECT_EQ(file[12], 0x31);
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 16), Bytes(3, 0));
    EXPECT_EQ(file[16], 0x05) << "slots 0 and 2";
    EXPECT_EQ(file[17], 0x00);
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 32), Bytes(14, 0));
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), Bytes(8, 0xFF));

    const int slots[2] = {0, 2};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("frame of slot " + std::to_string(slots[k]));
        const Bytes frame = StoreFrameAt(file, k);
        ASSERT_TRUE(IsWriteFrame(frame, 0x31));
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7), Bytes({0xF1, 0x05, 0x64, 0x31, 0x01, 0x0D, 0x03}));
        unsigned plainSum = 0;
        for (std::size_t i = 0; i < 740; ++i)
            plainSum += frame[i];
        EXPECT_EQ((plainSum + 128 - 5) % 128, frame[740]) << "5 less than the plain sum";
        const Bytes raw = RawBody(frame);
        ASSERT_EQ(raw.size(), kStoreRawBytes);
        EXPECT_EQ(raw[0], slots[k]);
        EXPECT_TRUE(WordsNear(raw, 1, kHighPass85Section)) << "output 1 high-pass, section 1";
        EXPECT_TRUE(WordsNear(raw, 21, kHighPass85Section)) << "output 1 high-pass, section 2";
        EXPECT_TRUE(WordsNear(raw, 493, {Word(1.0), Word(1.0)})) << "both gain words at 0 dB";
        EXPECT_TRUE(WordsNear(raw, 501, kLimiterTimes85));
        EXPECT_TRUE(WordsNear(raw, 517, LimiterTimesForAttack(4)));
        EXPECT_EQ(raw[533], 0);
        EXPECT_EQ(raw[534], 0);
        const std::string name = "Preset " + std::to_string(slots[k]) + "        ";
        EXPECT_EQ(std::string(raw.begin() + 535, raw.begin() + 551), name) << "padded with spaces to 16";
        EXPECT_EQ(Bytes(raw.begin() + 551, raw.end()), Bytes(90, 0));
    }
}

TEST_F(CliTest, BuildTakesSlotsAscendingThroughTheSlotTable)
{
    const std::string out = PathOf("custom.bin");
    const CliRun r = RunCli({"build", NonDefaultFile(), "--slots", "3,0", "--out", out});
    ASSERT_EQ(r.status, 0) << Describe(r);
    const Bytes file = ReadFile(out);
    ASSERT_EQ(file.size(), 1522u);
    EXPECT_EQ(file[16], 0x09) << "slots 0 and 3";
    const Bytes first = RawBody(StoreFrameAt(file, 0));
    const Bytes second = RawBody(StoreFrameAt(file, 1));
    ASSERT_EQ(first.size(), kStoreRawBytes);
    ASSERT_EQ(second.size(), kStoreRawBytes);
    // Slot 0 holds record 3: the unit keeps seven bits a character, so "Bäss"
    // goes as "B?ss" (its low seven bits would read "Bdss").
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(std::string(first.begin() + 535, first.begin() + 551), "B?ss" + std::string(12, ' '));
    EXPECT_EQ(first[481 + 1], 96) << "delay 96 of output 1";
    EXPECT_EQ(first[533], 0xFA) << "limiter 262 is sent as -6";
    EXPECT_TRUE(WordsNear(first, 81,
                          {WordOfBytes(0x00FD7E54), WordOfBytes(0x0F81F66F), WordOfBytes(0x0080FA06),
                           WordOfBytes(0x0F0281AC), WordOfBytes(0x007D0F8B)}))
        << "band 1 of output 1";
    EXPECT_TRUE(WordsNear(first, 493, {WordOfBytes(0x01FD93C1), Word(-1.0)}));
    // Slot 3 holds record 0.
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(std::string(second.begin() + 535, second.begin() + 551), "Preset 0        ");
}

TEST_F(CliTest, BuildSignatureIsFixedPerUnitType)
{
    auto signatureOf = [this](std::uint16_t unitTypeWord, int slot, const std::string& tag) {
        KvxFile doc = KvxFile::NewDocument();
        doc.unitType = unitTypeWord;
        doc.presets[2].channels[0].gain = 300;
        const std::string out = PathOf(tag + ".bin");
        const CliRun r =
            RunCli({"build", WriteFile(tag + ".kvx", doc.Serialize()), "--slots", std::to_string(slot), "--out", out});
        EXPECT_EQ(r.status, 0) << Describe(r);
        const Bytes file = ReadFile(out);
        return file.size() < 12 ? Bytes() : Bytes(file.begin() + 8, file.begin() + 12);
    };
    const Bytes kv200 = signatureOf(49, 0, "a");
    EXPECT_EQ(signatureOf(49, 2, "b"), kv200) << "same unit type, other preset";
    EXPECT_NE(signatureOf(50, 0, "c"), kv200);
}

// ---------------------------------------------------------------------------
// Failures

struct UsageCase {
    const char* label;
    std::vector<std::string> args; // "IN" is replaced by a valid document, "OUT" by an unused path
};

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, BadArgumentsExitTwoWithAMessageAndWriteNothing)
{
    const std::string in = DefaultFile();
    const std::string out = PathOf("out.bin");
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "IN")
            a = in;
        else if (a == "OUT")
            a = out;
    }
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(out)) << "nothing is written on a usage error";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliUsageTest,
    ::testing::Values(
        UsageCase{"NoArguments", {}}, UsageCase{"UnknownCommand", {"frobnicate", "IN"}},
        UsageCase{"NewWithoutFile", {"new"}}, UsageCase{"NewWithTwoFiles", {"new", "OUT", "OUT"}},
        UsageCase{"ShowWithoutFile", {"show"}}, UsageCase{"ShowUnknownOption", {"show", "--xml", "IN"}},
        UsageCase{"ResponseWithoutSlot", {"response", "IN", "--output", "1"}},
        UsageCase{"ResponseSlot10", {"response", "IN", "--slot", "10", "--output", "1"}},
        UsageCase{"ResponseOutput3", {"response", "IN", "--slot", "0", "--output", "3"}},
        UsageCase{"ResponseOutput0", {"response", "IN", "--slot", "0", "--output", "0"}},
        UsageCase{"ResponseSlotNotANumber", {"response", "IN", "--slot", "x", "--output", "1"}},
        UsageCase{"ResponseSumWithOutput", {"response", "IN", "--slot", "0", "--sum", "--output", "1"}},
        UsageCase{"ResponseSumWithRealised", {"response", "IN", "--slot", "0", "--sum", "--realised"}},
        UsageCase{"ResponseSumWithPhase", {"response", "IN", "--phase", "--slot", "0", "--sum"}},
        UsageCase{"ResponseSumWithoutSlot", {"response", "IN", "--sum"}},
        UsageCase{"ResponseRealisedWithoutOutput", {"response", "IN", "--slot", "0", "--realised"}},
        UsageCase{"ResponseSumTwice", {"response", "IN", "--slot", "0", "--sum", "--sum"}},
        UsageCase{"ResponsePhaseTwice", {"response", "IN", "--slot", "0", "--output", "1", "--phase", "--phase"}},
        UsageCase{"FramesWithoutSlot", {"frames", "IN"}},
        UsageCase{"FramesNegativeSlot", {"frames", "IN", "--slot", "-1"}},
        UsageCase{"BuildWithoutOut", {"build", "IN", "--slots", "0,2"}},
        UsageCase{"BuildSlot12", {"build", "IN", "--slots", "0,12", "--out", "OUT"}},
        UsageCase{"BuildEmptySlotList", {"build", "IN", "--slots", "", "--out", "OUT"}},
        UsageCase{"BuildTrailingComma", {"build", "IN", "--slots", "1,", "--out", "OUT"}},
        UsageCase{"BuildOutWithoutValue", {"build", "IN", "--slots", "1", "--out"}},
        // An option given twice is refused, never settled by its last value.
        UsageCase{"ShowJsonTwice", {"show", "--json", "IN", "--json"}},
        UsageCase{"ResponseSlotTwice", {"response", "IN", "--slot", "0", "--slot", "1", "--output", "1"}},
        UsageCase{"ResponseOutputTwice", {"response", "IN", "--slot", "0", "--output", "1", "--output", "1"}},
        UsageCase{"FramesSlotTwice", {"frames", "IN", "--slot", "0", "--slot", "0"}},
        UsageCase{"BuildSlotsTwice", {"build", "IN", "--slots", "0", "--slots", "1", "--out", "OUT"}},
        UsageCase{"BuildOutTwice", {"build", "IN", "--slots", "0", "--out", "OUT", "--out", "OUT"}},
        // The unit commands refuse before the device is opened.
        UsageCase{"IdentifyPortTwice", {"--port", "OUT", "--port", "OUT", "identify"}},
        UsageCase{"IdentifyBaudTwice", {"--port", "OUT", "--baud", "9600", "--baud", "9600", "identify"}},
        UsageCase{"SendSlotTwice", {"--port", "OUT", "send", "IN", "--slot", "0", "--slot", "1"}},
        UsageCase{"StoreSlotsTwice", {"--port", "OUT", "store", "IN", "--slots", "0", "--slots", "1"}},
        UsageCase{"RecallBaudTwice", {"--port", "OUT", "--baud", "2400", "recall", "1", "--baud", "2400"}},
        UsageCase{"VersionWithMore", {"--version", "show"}}),
    [](const auto& info) { return std::string(info.param.label); });

struct RefusalCase {
    const char* label;
    std::vector<std::string> args; // "IN" is replaced by a valid document, "OUT" by an unused path
    const char* says;              // the first line on standard error, after "korvel-cli: "
};

class CliRefusalTest : public CliTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused line is named in the program's own words, whatever parses it.
TEST_P(CliRefusalTest, SaysWhatIsWrong)
{
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "IN")
            a = DefaultFile();
        else if (a == "OUT")
            a = PathOf("out.bin");
    }
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_EQ(Lines(r.err).empty() ? std::string() : Lines(r.err).front(),
              std::string("korvel-cli: ") + GetParam().says);
    EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 500);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownCommand", {"frobnicate", "IN"}, "unknown command 'frobnicate'"},
        RefusalCase{"NewWithTwoFiles", {"new", "OUT", "OUT"}, "new takes one file name"},
        RefusalCase{"ShowWithoutFile", {"show"}, "show needs a file name"},
        RefusalCase{"ShowUnknownOption", {"show", "--xml", "IN"}, "show: unknown option '--xml'"},
        RefusalCase{"ShowJsonTwice", {"show", "--json", "IN", "--json"}, "--json given twice"},
        RefusalCase{
            "ResponseWithoutSlot", {"response", "IN", "--output", "1"}, "response needs FILE.kvx --slot S --output O"},
        RefusalCase{"ResponseSlot10", {"response", "IN", "--slot", "10", "--output", "1"}, "--slot must be 0 to 9"},
        // Decimal, as typed: a leading zero does not make 010 the octal 8.
        RefusalCase{"ResponseSlot010", {"response", "IN", "--slot", "010", "--output", "1"}, "--slot must be 0 to 9"},
        RefusalCase{"ResponseSlotNotANumber",
                    {"response", "IN", "--slot", "0x1", "--output", "1"},
                    "--slot: '0x1' is not a number"},
        RefusalCase{"ResponseOutput3", {"response", "IN", "--slot", "0", "--output", "3"}, "--output must be 1 or 2"},
        RefusalCase{
            "ResponseOutputWithoutValue", {"response", "IN", "--slot", "0", "--output"}, "--output needs a number"},
        RefusalCase{"ResponseSumWithOutput",
                    {"response", "IN", "--slot", "0", "--sum", "--output", "2"},
                    "--sum takes no --output, --realised or --phase"},
        RefusalCase{"ResponseSumWithPhase",
                    {"response", "IN", "--slot", "0", "--phase", "--sum"},
                    "--sum takes no --output, --realised or --phase"},
        RefusalCase{"ResponseSumWithoutSlot", {"response", "IN", "--sum"}, "response --sum needs FILE.kvx --slot S"},
        // Without --sum, --output is needed as ever.
        RefusalCase{"ResponseRealisedWithoutOutput",
                    {"response", "IN", "--slot", "0", "--realised"},
                    "response needs FILE.kvx --slot S --output O"},
        RefusalCase{"ResponseRealisedTwice",
                    {"response", "IN", "--slot", "0", "--output", "1", "--realised", "--realised"},
                    "--realised given twice"},
        RefusalCase{"FramesNegativeSlot", {"frames", "IN", "--slot", "-1"}, "--slot takes a slot 0..9"},
        RefusalCase{"FramesWithoutSlot", {"frames", "IN"}, "frames takes FILE.kvx --slot S"},
        RefusalCase{"FramesWithPort",
                    {"frames", "IN", "--slot", "0", "--port", "OUT"},
                    "frames and build work on the file alone: no --port, --baud or --reply-margin"},
        RefusalCase{"BuildTrailingComma",
                    {"build", "IN", "--slots", "1,", "--out", "OUT"},
                    "--slots takes slots 0..9 separated by commas"},
        RefusalCase{"BuildOutWithoutValue", {"build", "IN", "--slots", "1", "--out"}, "--out needs a value"},
        RefusalCase{
            "BuildSlotsTwice", {"build", "IN", "--slots", "0", "--slots", "1", "--out", "OUT"}, "--slots given twice"},
        RefusalCase{"PortWithoutCommand", {"--port", "OUT"}, "--port needs identify, send, store or recall"},
        RefusalCase{"PortTwice", {"--port", "OUT", "--port", "OUT", "identify"}, "--port given twice"},
        RefusalCase{"BaudNotASpeed",
                    {"--port", "OUT", "--baud", "1234", "identify"},
                    "--baud takes 2400, 4800, 9600, 19200, 38400, 57600 or 115200"},
        RefusalCase{"IdentifyWithOperand", {"--port", "OUT", "identify", "IN"}, "identify takes no operands"},
        RefusalCase{"SendWithoutPort", {"send", "IN", "--slot", "0"}, "this command needs --port DEV"},
        RefusalCase{"Recall11", {"--port", "OUT", "recall", "11"}, "recall takes a unit preset number 1..10"},
        RefusalCase{"VersionWithMore", {"--version", "show"}, "--version takes nothing else"}),
    [](const auto& info) { return std::string(info.param.label); });

struct BadFileCase {
    const char* label;
    Bytes (*content)(); // nullptr: the file does not exist
};

Bytes TruncatedFile()
{
    Bytes b = KvxFile::NewDocument().Serialize();
    b.resize(5000);
    return b;
}
Bytes HeaderOnlyFile()
{
    Bytes b = KvxFile::NewDocument().Serialize();
    b.resize(12);
    return b;
}
Bytes EmptyFile() { return {}; }
Bytes OldVersionFile()
{
    KvxFile f = KvxFile::NewDocument();
    f.version = 5899;
    return f.Serialize();
}

class CliBadFileTest : public CliTest, public ::testing::WithParamInterface<BadFileCase> {
protected:
    std::string Input() const
    {
        if (!GetParam().content)
            return PathOf("missing.kvx");
        return WriteFile("bad.kvx", GetParam().content());
    }
};

TEST_P(CliBadFileTest, ReadingCommandsFailWithExitOneAndPrintNothing)
{
    const std::string in = Input();
    const std::vector<std::vector<std::string>> commands{{"show", in},
                                                         {"show", "--json", in},
                                                         {"response", in, "--slot", "0", "--output", "1"},
                                                         {"response", in, "--slot", "0", "--sum"},
                                                         {"response", in, "--slot", "0", "--output", "2", "--phase"},
                                                         {"frames", in, "--slot", "0"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 500);
    }
}

// Every command that reads a document names it after the program's prefix,
// the unit commands too (they fail on the file before opening the device).
TEST_P(CliBadFileTest, TheErrorNamesTheFileAfterTheProgramsPrefix)
{
    const std::string in = Input();
    const std::string device = PathOf("no-such-device");
    const std::string reason = GetParam().content ? "Unexpected file format." : "cannot read the file";
    const std::vector<std::vector<std::string>> commands{{"show", in},
                                                         {"response", in, "--slot", "0", "--output", "1"},
                                                         {"frames", in, "--slot", "0"},
                                                         {"build", in, "--slots", "0", "--out", PathOf("out.bin")},
                                                         {"--port", device, "send", in, "--slot", "0"},
                                                         {"--port", device, "store", in, "--slots", "0,1"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_EQ(r.err, "korvel-cli: " + in + ": " + reason + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 500);
    }
}

TEST_P(CliBadFileTest, BuildFailsWithoutCreatingOrTouchingTheOutput)
{
    const std::string in = Input();
    const std::string fresh = PathOf("fresh.bin");
    CliRun r = RunCli({"build", in, "--slots", "0", "--out", fresh});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(fresh));

    const Bytes earlier{'k', 'e', 'e', 'p'};
    const std::string existing = WriteFile("existing.bin", earlier);
    r = RunCli({"build", in, "--slots", "0", "--out", existing});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(ReadFile(existing), earlier);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliBadFileTest,
                         ::testing::Values(BadFileCase{"Missing", nullptr}, BadFileCase{"Empty", EmptyFile},
                                           BadFileCase{"HeaderOnly", HeaderOnlyFile},
                                           BadFileCase{"Truncated", TruncatedFile},
                                           BadFileCase{"Version5899", OldVersionFile}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, VersionPrintsTheProjectVersion)
{
    const CliRun r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.out, std::string("korvel-cli ") + KORVEL_PROJECT_VERSION + "\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(CliTest, WritersFailCleanlyWhereTheOutputCannotBeMade)
{
    const std::string noFolder = PathOf("no/such/folder/out");
    CliRun r = RunCli({"new", noFolder + ".kvx"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    r = RunCli({"build", DefaultFile(), "--slots", "0", "--out", noFolder + ".bin"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(PathOf("no")));

    // A folder in the output's place stays a folder.
    const std::string folder = PathOf("taken.kvx");
    fs::create_directory(folder);
    fs::create_directory(folder + "/inside");
    r = RunCli({"new", folder});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));
    // And no temporary file is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir))
        ++entries;
    EXPECT_EQ(entries, 2u) << "only default.kvx and the folder";
}

// ---------------------------------------------------------------------------
// Values out of range

struct OutOfRangeCase {
    const char* label;
    void (*damage)(KvxChannel&); // as a damaged file holds it
    void (*legal)(KvxChannel&);  // its nearest legal value, worked by hand
    const char* named;
};

// Each field out of range is named once on standard error, and the frames
// that would carry it carry the nearest legal value instead: byte for byte
// those of a document holding that value.
class CliOutOfRangeTest : public CliTest, public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(CliOutOfRangeTest, IsWarnedAndNeverEncoded)
{
    KvxFile damaged = KvxFile::NewDocument();
    GetParam().damage(damaged.presets[0].channels[0]);
    KvxFile legal = KvxFile::NewDocument();
    GetParam().legal(legal.presets[0].channels[0]);
    const std::string bad = WriteFile("bad.kvx", damaged.Serialize());
    const CliRun sent = RunCli({"frames", bad, "--slot", "0"});
    const CliRun expected = RunCli({"frames", WriteFile("legal.kvx", legal.Serialize()), "--slot", "0"});
    ASSERT_EQ(sent.status, 0) << Describe(sent);
    EXPECT_EQ(sent.out, expected.out);
    EXPECT_EQ(sent.err,
              "korvel-cli: " + bad +
                  ": values out of range, sent as the nearest legal ones:\n  P0 Preset 0: " + GetParam().named + "\n");
    EXPECT_TRUE(expected.err.empty()) << expected.err;

    const std::string out = PathOf("bad.bin");
    const std::string legalOut = PathOf("legal.bin");
    ASSERT_EQ(RunCli({"build", bad, "--slots", "0", "--out", out}).status, 0);
    ASSERT_EQ(RunCli({"build", PathOf("legal.kvx"), "--slots", "0", "--out", legalOut}).status, 0);
    EXPECT_EQ(ReadFile(out), ReadFile(legalOut)) << "the build file carries the legal value too";
}

INSTANTIATE_TEST_SUITE_P(Fields, CliOutOfRangeTest,
                         ::testing::Values(
                             // 0x8000 is -3276.8 dB; a PEQ reaches -30.0 dB.
                             OutOfRangeCase{"BandGain", [](KvxChannel& c) { c.peq[0].gain = std::int16_t(-32768); },
                                            [](KvxChannel& c) { c.peq[0].gain = -300; }, "Output 1 PEQ 1 gain"},
                             OutOfRangeCase{"BandWidth", [](KvxChannel& c) { c.peq[1].width = 200; },
                                            [](KvxChannel& c) { c.peq[1].width = 100; }, "Output 1 PEQ 2 width"},
                             OutOfRangeCase{"BandType", [](KvxChannel& c) { c.peq[2].type = 99; },
                                            [](KvxChannel& c) { c.peq[2].type = 0; }, "Output 1 PEQ 3 type"},
                             OutOfRangeCase{"LowPassFreq", [](KvxChannel& c) { c.lowPassFreq = 9000; },
                                            [](KvxChannel& c) { c.lowPassFreq = 433; }, "Output 1 low-pass frequency"},
                             OutOfRangeCase{"HighPassSlope", [](KvxChannel& c) { c.highPassType = 77; },
                                            [](KvxChannel& c) { c.highPassType = 11; }, "Output 1 high-pass slope"},
                             // The delay word 65535 alone: cut to the pair's sum of 2038 samples.
                             OutOfRangeCase{"Delay", [](KvxChannel& c) { c.delay = 65535; },
                                            [](KvxChannel& c) { c.delay = 2038; }, "Output 1 delay"}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
