#pragma once
// A unit for the service tool's tests on the scripted port: it answers the
// identify, software and query frames from plain fields, at one line speed,
// and counts what it was asked. Replies are laid out here from the frame
// layout (only the 7-bit packing is the shared one, tested on its own), not
// through the tool's decoders.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comms/framing.h"
#include "comms/unit_queries.h"
#include "support/fake_port.h"

struct DiagFakeUnit {
    int baud = 115200; // the only speed it hears; 0: every speed
    std::uint8_t typeCode = '1';
    std::array<std::uint8_t, 4> version{2, 1, 5, 1}; // identify bytes 5..8
    std::string software = "KV DSP 1.10";
    std::string amplifierName = "Stage Left";
    std::string presetFileName = "Tour.bin";
    std::array<std::optional<std::string>, 10> presets{};
    std::array<std::uint8_t, 2> levels{0, 0};
    std::array<std::uint8_t, 2> temperatures{30, 31};
    std::array<std::uint8_t, 7> settings{40, 100, 100, 100, 100, 0, 0}; // raw group bytes
    std::array<std::uint8_t, 5> status{0, 0, 0, 0, 0};                  // raw group bytes
    std::array<std::uint8_t, 11> onTimes{};                             // raw bytes
    std::array<std::uint8_t, 180> errorLog{};                           // raw bytes
    std::vector<std::uint8_t> silentCommands;                           // queries left unanswered
    int garbleByte = -1;     // reply byte whose bit 0 is flipped on the line (-1: none)
    int garbleEvery = 1;     // only every Nth reply is garbled (counting every reply)
    bool sumsReplies = true; // false: the last byte of every reply is 0
    int replies = 0;
    std::map<int, int> asked; // query command -> times asked
    int identifies = 0;
    int softwareRequests = 0;
    int otherFrames = 0; // anything else: writes, garbage

    static void Put32(std::uint8_t* p, std::uint32_t v)
    {
        p[0] = static_cast<std::uint8_t>(v >> 24);
        p[1] = static_cast<std::uint8_t>(v >> 16);
        p[2] = static_cast<std::uint8_t>(v >> 8);
        p[3] = static_cast<std::uint8_t>(v);
    }
    static void Put16(std::uint8_t* p, unsigned v)
    {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    }

    void SetOnTimes(std::uint32_t total, std::uint32_t base, unsigned cycles, std::uint8_t maxTemp)
    {
        Put32(&onTimes[0], total);
        Put32(&onTimes[4], base);
        Put16(&onTimes[8], cycles);
        onTimes[10] = maxTemp;
    }

    struct Record {
        unsigned code;
        std::uint32_t systemTime, errorTime;
        unsigned powerCycles;
        std::uint8_t t1, t2, modulation, level, preset, occurrences;
    };
    void SetRecord(int slot, const Record& r)
    {
        std::uint8_t* p = &errorLog[static_cast<std::size_t>(slot) * 18];
        Put16(p, r.code);
        Put32(p + 2, r.systemTime);
        Put32(p + 6, r.errorTime);
        Put16(p + 10, r.powerCycles);
        p[12] = r.t1;
        p[13] = r.t2;
        p[14] = r.modulation;
        p[15] = r.level;
        p[16] = r.preset;
        p[17] = r.occurrences;
    }

    static Bytes Text(const std::string& s, std::size_t n, std::uint8_t pad)
    {
        Bytes b(s.begin(), s.end());
        b.resize(n, pad);
        return b;
    }

    Bytes QueryReply(std::uint8_t command, const Bytes& body) const
    {
        const int L = 7 + static_cast<int>(body.size());
        Bytes r{0xA8,   static_cast<std::uint8_t>(L >> 7), static_cast<std::uint8_t>(L & 0x7F), typeCode, 0x01, 0x0D,
                command};
        r.insert(r.end(), body.begin(), body.end());
        unsigned sum = 0;
        for (std::uint8_t b : r)
            sum += b;
        r.push_back(sumsReplies ? static_cast<std::uint8_t>(sum & 0x7F) : std::uint8_t{0});
        return r;
    }

    std::optional<Bytes> Answer(const Bytes& w)
    {
        if (w == Bytes{0xE0, 0x01}) {
            ++identifies;
            const Bytes r{0xE8, 0x00, 0x09, 0x00, typeCode, version[0], version[1], version[2], version[3], 0};
            return sumsReplies ? Summed(r) : r;
        }
        if (w == Bytes{0xB0, 0x01}) {
            ++softwareRequests;
            Bytes r{0xB8, 0x00, 0x14, typeCode};
            const Bytes t = Text(software, 16, 0);
            r.insert(r.end(), t.begin(), t.end());
            r.push_back(0x22);
            return r;
        }
        if (w.size() < 8 || w[0] != 0xF0) {
            ++otherFrames;
            return std::nullopt;
        }
        const std::uint8_t command = w[6];
        ++asked[command];
        for (std::uint8_t c : silentCommands)
            if (c == command)
                return std::nullopt;
        Bytes body;
        switch (command) {
        case kQueryPresetFileName: body = Text(presetFileName, 40, 0); break;
        case kQueryAmplifierName: body = Text(amplifierName, 40, 0); break;
        case kQueryPresetName: {
            const auto& name = presets[static_cast<std::size_t>(w[7] - 1) % 10];
            body.push_back(name ? 1 : 0);
            const Bytes t = Text(name.value_or(""), 16, ' ');
            body.insert(body.end(), t.begin(), t.end());
            break;
        }
        case kQuerySettings: body = PackSevenBit(settings); break;
        case kQueryTemperatures: body = {temperatures[0], temperatures[1]}; break;
        case kQueryLevels: body = PackSevenBit(levels); break;
        case kQueryStatus: body = PackSevenBit(status); break;
        case kQueryOnTimes: body = PackSevenBit(onTimes); break;
        case kQueryErrorLog: body = PackSevenBit(errorLog); break;
        default: return std::nullopt;
        }
        return QueryReply(command, body);
    }

    // Installs the unit as the port's responder; replies come 2 ms after the
    // request, 1 ms between bytes.
    void AttachTo(FakePort& port)
    {
        port.SetResponder([this](const Bytes& written, int lineBaud) -> std::optional<FakeReply> {
            if (baud != 0 && lineBaud != baud)
                return std::nullopt;
            std::optional<Bytes> r = Answer(written);
            if (!r)
                return std::nullopt;
            // Every Nth query reply is garbled; identify and software replies
            // only where every reply is.
            if (written[0] == 0xF0 || garbleEvery <= 1)
                ++replies;
            if (garbleByte >= 0 && replies % std::max(1, garbleEvery) == 0 && (written[0] == 0xF0 || garbleEvery <= 1))
                (*r)[std::min(static_cast<std::size_t>(garbleByte), r->size() - 1)] ^= 0x01;
            return FakeReply{*r, 2, 1};
        });
    }

    int Asked(std::uint8_t command) const
    {
        const auto it = asked.find(command);
        return it == asked.end() ? 0 : it->second;
    }
    int QueriesAsked() const
    {
        int n = 0;
        for (const auto& [c, k] : asked)
            n += k;
        return n;
    }
};
