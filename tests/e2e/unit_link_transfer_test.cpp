// The preset manager's unit link end to end: the real QSerialPort adapter,
// the serial link and the transfers against korvel-unitsim on a
// pseudo-terminal. The simulator's frame log and state dump show what the
// unit heard, what it applied and what response its coefficients realise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/unit_type.h"
#include "comms/param_blocks.h"
#include "comms/param_send.h"
#include "comms/texts/telling_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "document/build_file.h"
#include "document/korveler_doc.h"
#include "document/output_response.h"
#include "dsp/realised_response.h"
#include "dsp/response.h"
#include "dsp/scales.h"
#include "support/simulated_unit_test.h"

namespace {

using nlohmann::json;
using testing::ElementsAre;

constexpr int kBaud9600 = 2;

// Frequency indices (7.8125 Hz x 2^(n/36)).
constexpr int k40Hz = 85;
constexpr int k200Hz = 168;
constexpr int k1kHz = 252;
constexpr int k3kHz = 309;
constexpr int k6kHz = 345;
constexpr int k16kHz = 396;

class UnitLinkTransfer : public SimulatedUnitTest {
protected:
    // A preset with every kind of stage on both outputs, made current.
    void ShapePreset(int record)
    {
        doc.SetCurrentPreset(record);
        doc.SetHighPassFreq(k40Hz, 0);
        doc.SetHighPassType(4, 0); // 24 dB Bessel
        doc.SetLowPassFreq(k16kHz, 0);
        doc.SetLowPassType(6, 0); // 24 dB Linkwitz-Riley
        doc.SetPeqType(0, 0, 0);
        doc.SetPeqFreqGain(k1kHz, 60, 0, 0);
        doc.SetPeqWidth(65, 0, 0);
        doc.SetPeqType(1, 0, 1); // low shelf
        doc.SetPeqFreqGain(k200Hz, -40, 0, 1);
        doc.SetPeqType(7, 0, 2); // notch
        doc.SetPeqFreqGain(k3kHz, 0, 0, 2);
        doc.SetPeqWidth(90, 0, 2);
        doc.SetGain(140, 0);
        doc.SetDelay(96, 0);
        doc.SetLimiterLevel(6, 0);

        doc.SetHighPassFreq(120, 1);
        doc.SetHighPassType(1, 1); // 12 dB Butterworth
        doc.SetLowPassFreq(300, 1);
        doc.SetLowPassType(5, 1); // 24 dB Butterworth
        doc.SetPeqType(2, 1, 0);  // high shelf
        doc.SetPeqFreqGain(k6kHz, 30, 1, 0);
        doc.SetGain(160, 1);
        doc.SetInvert(1, 1);
        doc.SetDelay(10, 1);
        doc.SetLimiterLevel(12, 1);
        // The setters take a band's type alone, as the PEQ editor fits the
        // other values after it: put each band on the values its type takes,
        // so the document holds what the unit is sent.
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 8; ++b) {
                const int type = doc.GetPeqType(ch, b);
                doc.SetPeqWidth(GetParameterRange(ParamWidth, type).Clamp(doc.GetPeqWidth(ch, b)), ch, b);
                doc.SetPeqFreqGain(GetParameterRange(ParamFrequency, type).Clamp(doc.GetPeqFreq(ch, b)),
                                   GetParameterRange(ParamPeqGain, type).Clamp(doc.GetPeqGain(ch, b)), ch, b);
            }
    }
};

// Words of a raw body after its address byte, as numbers.
std::vector<double> Words(const ParamBody& body, std::size_t from = 0)
{
    std::vector<double> out;
    for (std::size_t i = from; i + 4 <= body.size(); i += 4)
        out.push_back(DecodeWord(body.data() + i));
    return out;
}

std::vector<double> Flatten(const json& sections)
{
    std::vector<double> out;
    for (const json& s : sections)
        for (const json& w : s)
            out.push_back(w.get<double>());
    return out;
}

TEST_F(UnitLinkTransfer, IdentifyHuntsFrom9600ToAUnitAt38400)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    link.SetBaudIndex(kBaud9600);

    ConnectUnit(link);

    EXPECT_TRUE(link.Online());
    EXPECT_EQ(link.BaudIndex(), kBaud38400); // the speed found stays
    EXPECT_EQ(link.UnitType(), '1');
    EXPECT_TRUE(prompt.Messages().empty());
    std::vector<int> speeds;
    std::vector<std::string> verdicts;
    for (const json& f : sim.Received("identify")) {
        speeds.push_back(f.value("baud", 0));
        verdicts.push_back(f.value("verdict", ""));
    }
    EXPECT_THAT(speeds, ElementsAre(9600, 115200, 38400));
    EXPECT_EQ(verdicts.back(), "ok");
    EXPECT_NE(verdicts.front(), "ok");
}

TEST_F(UnitLinkTransfer, SendCurrentPresetLeavesTheUnitRunningWhatTheEditorShows)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    ShapePreset(3);

    const TransferResult r = SendCurrentPreset(link, doc);

    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.framesSent, 29);
    EXPECT_EQ(r.framesAcked, 29);
    EXPECT_TRUE(link.Online());
    // A frame whose acknowledge came too late for the link is sent again, so
    // a busy machine may show a repeat or two here.
    const auto writes = sim.Received("write");
    ASSERT_GE(writes.size(), 29u);
    EXPECT_EQ(writes[0].value("what", ""), "GainZero");
    EXPECT_EQ(writes[1].value("what", ""), "GainZero");
    EXPECT_EQ(writes.back().value("what", ""), "Gain");
    for (const json& w : writes)
        EXPECT_EQ(w.value("verdict", ""), "ok") << w.dump();

    const json state = sim.State();
    ASSERT_FALSE(state.is_discarded());
    const json& live = state["live"];
    for (int o = 1; o <= 2; ++o) {
        SCOPED_TRACE("output " + std::to_string(o));
        const json& out = live["outputs"][o - 1];
        ParamBody hp, lp, gain, lim;
        EncodeHighPass(hp, doc.GetChannelSettings(doc.currentPreset, o - 1));
        EncodeLowPass(lp, doc.GetChannelSettings(doc.currentPreset, o - 1));
        EncodeGain(gain, doc.GetChannelSettings(doc.currentPreset, o - 1));
        EncodeLimiterTimes(lim, doc.GetChannelSettings(doc.currentPreset, o - 1));
        EXPECT_EQ(Flatten(out["highPass"]), Words(hp));
        EXPECT_EQ(Flatten(out["lowPass"]), Words(lp));
        EXPECT_EQ(out["gain"].get<std::vector<double>>(), Words(gain));
        EXPECT_EQ(out["limiterTimes"].get<std::vector<double>>(), Words(lim));
        EXPECT_EQ(out["limiterLevel"].get<int>(), doc.GetLimiterLevel(o - 1));
        for (int b = 1; b <= 8; ++b) {
            ParamBody peq;
            EncodePeqBand(peq, doc.GetChannelSettings(doc.currentPreset, o - 1).peq[b - 1]);
            EXPECT_EQ(out["peq"][b - 1].get<std::vector<double>>(), Words(peq)) << "band " << b;
        }
    }
    EXPECT_EQ(live["delay"].get<std::vector<int>>(), (std::vector<int>{96, 10}));

    // The unit's digital sections against the editor's analog prototypes,
    // compared as linear magnitudes. They part where the 96 kHz sampling warps
    // the frequency axis, so the comparison stops an octave below the top of
    // the graph. The 23-bit coefficient words of a high-pass with its corner
    // a few ten Hz up (poles within 0.002 of z = 1) add an error of up to
    // about 0.015 in magnitude (-36 dB), which shows as dBs only deep in the
    // stop band: hence 0.02 absolute plus 6 % (0.5 dB).
    for (int o = 0; o < 2; ++o) {
        const auto total = OutputTotalDb(doc, o);
        const json& realised = state["response"][o];
        ASSERT_EQ(realised.size(), static_cast<std::size_t>(ResponseTable::kPoints));
        for (int i = 0; i < ResponseTable::kPoints; ++i) {
            const double f = ResponseTable::PointFrequency(i);
            if (f > 8000.0)
                break;
            const double editor = std::pow(10.0, total[std::size_t(i)] / 20.0);
            const double unit = realised[i].is_null() ? 0.0 : std::pow(10.0, realised[i].get<double>() / 20.0);
            ASSERT_NEAR(unit, editor, 0.02 + 0.06 * editor) << "output " << o + 1 << " at " << f << " Hz";
        }
    }
}

// What the editor's engine predicts for channel ch of the current preset.
OutputResponse EnginePrediction(const CKorvelerDoc& doc, int ch)
{
    OutputResponse r;
    ComputeOutputResponse(OutputPathOf(doc, ch), r);
    return r;
}

TEST_F(UnitLinkTransfer, TheUnitRealisesTheMagnitudeAndPhaseTheEngineComputes)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    ShapePreset(3); // crossovers, bands, delays on both outputs, output 2 inverted
    ASSERT_EQ(doc.GetInvert(1), 1);

    const TransferResult r = SendCurrentPreset(link, doc);
    ASSERT_EQ(r.framesAcked, 29);

    // The simulator evaluates the words it received on its own, section by
    // section with the gain word's sign and the delay it was sent; the engine
    // evaluates its own realisation of the document. Both run in double on
    // the same words, so they differ by rounding alone, far below 0.01 dB and
    // 0.1 degree; a wrong word, sign or delay sample shows well above. Deep
    // in stop bands (below -60 dB) a direct evaluation of the numerator loses
    // its relative precision to cancellation near z = 1, and the phase of
    // almost nothing is meaningless, so those points are left out.
    const json state = sim.State();
    ASSERT_FALSE(state.is_discarded());
    for (int o = 0; o < 2; ++o) {
        SCOPED_TRACE("output " + std::to_string(o + 1));
        const OutputResponse engine = EnginePrediction(doc, o);
        const json& magnitude = state["response"][o];
        const json& phase = state["phase"][o];
        ASSERT_EQ(magnitude.size(), static_cast<std::size_t>(ResponseTable::kPoints));
        ASSERT_EQ(phase.size(), static_cast<std::size_t>(ResponseTable::kPoints));
        int compared = 0;
        for (int i = 0; i < ResponseTable::kPoints; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const double f = ResponseTable::PointFrequency(i);
            if (engine.realisedDb[k] < -60.0f)
                continue;
            ++compared;
            ASSERT_FALSE(magnitude[k].is_null()) << f << " Hz";
            ASSERT_FALSE(phase[k].is_null()) << f << " Hz";
            EXPECT_NEAR(magnitude[k].get<double>(), engine.realisedDb[k], 0.01) << f << " Hz";
            const double degrees = std::remainder(phase[k].get<double>() - engine.phaseDeg[k], 360.0);
            EXPECT_NEAR(degrees, 0.0, 0.1) << f << " Hz";
        }
        EXPECT_GT(compared, 300) << "most of the grid is in the pass band";
    }
}

TEST_F(UnitLinkTransfer, StoreOfPositionsTwoAndFive)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    doc.SetName(doc.RecordOfSlot(5), "Encore");
    ShapePreset(doc.RecordOfSlot(2));
    doc.SetCurrentPreset(7);

    const StoreRunResult r = StoreSelectionsToUnit(link, doc, {2, 5});

    EXPECT_TRUE(r.connected);
    EXPECT_THAT(r.stored, ElementsAre(2, 5));
    EXPECT_TRUE(r.notAcked.empty());
    EXPECT_EQ(doc.currentPreset, 7);
    EXPECT_FALSE(link.Online());
    // Every store starts with its own identify.
    EXPECT_EQ(sim.Received("identify").size(), 2u);
    std::vector<int> storedSlots;
    for (const json& w : sim.Received("write"))
        storedSlots.push_back(w.value("slot", -1));
    EXPECT_THAT(storedSlots, ElementsAre(2, 5));

    const json state = sim.State();
    EXPECT_EQ(state["presets"][5]["name"], "Encore          ");
    EXPECT_EQ(state["presets"][2]["name"], "Preset " + std::to_string(doc.RecordOfSlot(2)) + "        ");
    doc.SetCurrentPreset(doc.RecordOfSlot(2));
    ParamBody hp, gain;
    EncodeHighPass(hp, doc.GetChannelSettings(doc.currentPreset, 0));
    EncodeGain(gain, doc.GetChannelSettings(doc.currentPreset, 0));
    const json& stored = state["presets"][2]["settings"]["outputs"][0];
    EXPECT_EQ(Flatten(stored["highPass"]), Words(hp));
    EXPECT_EQ(stored["gain"][0].get<double>(), Words(gain)[0]);
    EXPECT_EQ(state["presets"][2]["settings"]["delay"][0], 96);
    // The running settings are not touched by a store.
    EXPECT_EQ(state["live"]["delay"][0], 0);
}

TEST_F(UnitLinkTransfer, RecallThreeSwitchesTheUnitAndLeavesTheDocument)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    ShapePreset(doc.RecordOfSlot(2));
    ASSERT_EQ(StoreSelectionsToUnit(link, doc, {2}).stored.size(), 1u);
    doc.SetModifiedFlag(false);
    const auto before = doc.SaveToBytes();

    const TransferResult r = RecallUnitPreset(link, doc, 3);

    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.framesAcked, 1);
    EXPECT_FALSE(link.Online());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.SaveToBytes(), before);
    const json state = sim.State();
    EXPECT_EQ(state["unitPreset"], 3);
    EXPECT_EQ(state["live"], state["presets"][2]["settings"]);
}

TEST_F(UnitLinkTransfer, BuildFileFramesAreAcceptedAsStores)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    ShapePreset(doc.RecordOfSlot(0));
    doc.SetName(doc.RecordOfSlot(9), "Last one");
    const unsigned mask = (1u << 0) | (1u << 4) | (1u << 9);
    const std::vector<std::uint8_t> file = BuildFileBytes(doc, mask, BuildStoreFrame);
    ASSERT_EQ(file.size(), 32u + 3 * 741 + 8);

    ConnectUnit(link);
    ASSERT_TRUE(link.Online());
    for (int k = 0; k < 3; ++k) {
        const std::uint8_t* frame = file.data() + 32 + 741 * k;
        std::copy(frame, frame + 741, link.SendBuffer().begin());
        ASSERT_EQ(link.Transact(741, 1, 1, 0, 0xA0), LinkOutcome::Ok) << "frame " << k;
        EXPECT_EQ(link.ReceiveBuffer()[0], 0xA0) << "frame " << k;
    }
    std::vector<int> storedSlots;
    for (const json& w : sim.Received("write")) {
        EXPECT_EQ(w.value("what", ""), "StorePreset");
        storedSlots.push_back(w.value("slot", -1));
    }
    EXPECT_THAT(storedSlots, ElementsAre(0, 4, 9));
    const json state = sim.State();
    EXPECT_EQ(state["presets"][9]["name"], "Last one        ");
    EXPECT_EQ(state["presets"][0]["settings"]["delay"][0], 96);
}

} // namespace

// QSerialPort wants an application object for its notifiers.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
