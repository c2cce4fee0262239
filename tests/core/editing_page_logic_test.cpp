// The output page's widget-free parts: the document's bands as the response
// graph reads and stores them, and the schedule of level and temperature
// reads.
#include "document_test_support.h"

#include "dsp/scales.h"
#include "editing/meter_poll.h"
#include "editing/output_bands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The graph's view of one output's bands

class OutputBandsTest : public DocumentTest {};

TEST_F(OutputBandsTest, ReadsTheBandOfItsOwnOutput)
{
    struct Case {
        int output;
        int band;
        BandValues stored;
    };
    const Case cases[] = {
        {0, 0, {300, -45, 70, FilterPeq}},
        {1, 0, {120, 60, 90, FilterLowShelf}},
        {0, 7, {400, 0, 20, FilterNotch}},
        {1, 5, {13, -300, 0, FilterHighShelf}},
    };
    for (const Case& c : cases) {
        doc.OnNewDocument();
        doc.SetPeqFreq(c.stored.freq, c.output, c.band);
        doc.SetPeqGain(c.stored.gain, c.output, c.band);
        doc.SetPeqWidth(c.stored.width, c.output, c.band);
        doc.SetPeqType(c.stored.type, c.output, c.band);
        const BandValues own = COutputBands(doc, c.output).Band(c.band);
        EXPECT_EQ(own.freq, c.stored.freq) << c.output << "/" << c.band;
        EXPECT_EQ(own.gain, c.stored.gain) << c.output << "/" << c.band;
        EXPECT_EQ(own.width, c.stored.width) << c.output << "/" << c.band;
        EXPECT_EQ(own.type, c.stored.type) << c.output << "/" << c.band;
        // The other output's band of the same number is a different band.
        const BandValues other = COutputBands(doc, 1 - c.output).Band(c.band);
        EXPECT_NE(other.freq, c.stored.freq) << c.output << "/" << c.band;
    }
}

// A drag stores through the document's setters: the value lands on this
// output's band alone and goes to the unit as one band message.
TEST_F(OutputBandsTest, StoresOnItsOwnOutputAsOneBandMessage)
{
    struct Case {
        int output;
        int band;
        bool width; // a width drag, else a handle drag of frequency and gain
        int freq, gain, widthIndex;
    };
    const Case cases[] = {
        {0, 2, false, 252, -60, 0},
        {1, 4, false, 396, 150, 0},
        {1, 0, true, 0, 0, 84},
        {0, 7, true, 0, 0, 108},
    };
    for (const Case& c : cases) {
        doc.OnNewDocument();
        sink.sent.clear();
        const BandValues before = COutputBands(doc, 1 - c.output).Band(c.band);
        COutputBands bands(doc, c.output);
        if (c.width)
            bands.StoreWidth(c.widthIndex, c.band);
        else
            bands.StoreFreqGain(c.freq, c.gain, c.band);
        if (c.width) {
            EXPECT_EQ(doc.GetPeqWidth(c.output, c.band), c.widthIndex);
        } else {
            EXPECT_EQ(doc.GetPeqFreq(c.output, c.band), c.freq);
            EXPECT_EQ(doc.GetPeqGain(c.output, c.band), c.gain);
        }
        const BandValues after = COutputBands(doc, 1 - c.output).Band(c.band);
        EXPECT_EQ(after.freq, before.freq);
        EXPECT_EQ(after.gain, before.gain);
        EXPECT_EQ(after.width, before.width);
        // Messages count outputs and bands from 1.
        EXPECT_EQ(sink.sent, (std::vector<SentGroup>{{ParamGroup::PeqBandGroup, c.output + 1, c.band + 1}}));
        EXPECT_TRUE(doc.IsModified());
    }
}

// The ranges a drag is clamped to are the filter type's legal ranges, each
// limit in its own field (an unknown type has the PEQ ranges).
TEST_F(OutputBandsTest, RangesAreTheFilterTypesLegalRanges)
{
    const COutputBands bands(doc, 0);
    for (int type = -1; type <= kFilterTypeCount; ++type) {
        const BandRanges r = bands.Ranges(type);
        const ParameterRange f = GetParameterRange(ParamFrequency, type);
        const ParameterRange g = GetParameterRange(ParamPeqGain, type);
        const ParameterRange w = GetParameterRange(ParamWidth, type);
        EXPECT_EQ((std::vector<int>{r.freqMin, r.freqMax, r.gainMin, r.gainMax, r.widthMin, r.widthMax}),
                  (std::vector<int>{f.min, f.max, g.min, g.max, w.min, w.max}))
            << "type " << type;
    }
    // PEQ gain runs from -30 to +15 dB in tenths, shelves from -15 dB; a notch has none.
    struct Case {
        int type;
        int gainMin, gainMax;
    };
    const Case gains[] = {{FilterPeq, -300, 150}, {FilterLowShelf, -150, 150}, {FilterNotch, 0, 0}};
    for (const Case& c : gains) {
        EXPECT_EQ(bands.Ranges(c.type).gainMin, c.gainMin) << c.type;
        EXPECT_EQ(bands.Ranges(c.type).gainMax, c.gainMax) << c.type;
    }
}

// ---------------------------------------------------------------------------
// Level and temperature schedule

enum class Event { Tick, TickWithLevels, Repaint, Start, Reset };

struct Expected {
    bool drawMeters;
    bool readTemperature;
    int restartMs;
};

struct ScheduleCase {
    const char* name;
    std::vector<Event> events;
    // One entry per tick, in order.
    std::vector<Expected> ticks;
};

std::vector<Expected> RunSchedule(CMeterPollSchedule& s, const std::vector<Event>& events)
{
    std::vector<Expected> got;
    for (Event e : events) {
        switch (e) {
        case Event::Tick:
        case Event::TickWithLevels: {
            const MeterPollStep step = s.Tick(e == Event::TickWithLevels);
            got.push_back({step.drawMeters, step.readTemperature, step.restartMs});
            break;
        }
        case Event::Repaint: s.Repainted(); break;
        case Event::Start: EXPECT_EQ(s.Start(), 500); break;
        case Event::Reset: s.Reset(); break;
        }
    }
    return got;
}

bool operator==(const Expected& a, const Expected& b)
{
    return a.drawMeters == b.drawMeters && a.readTemperature == b.readTemperature && a.restartMs == b.restartMs;
}

void PrintTo(const Expected& e, std::ostream* os)
{
    *os << "{draw " << e.drawMeters << ", temperature " << e.readTemperature << ", restart " << e.restartMs << "}";
}

TEST(MeterPollSchedule, StepsOfAPage)
{
    using E = Event;
    const ScheduleCase cases[] = {
        {"first tick draws, reads the temperature and sets 15 ms",
         {E::Reset, E::Start, E::Tick, E::Tick, E::TickWithLevels},
         {{true, true, 15}, {false, false, 0}, {true, false, 0}}},
        {"a repaint draws the meters at the next tick without a reading",
         {E::Reset, E::Start, E::Tick, E::Repaint, E::Tick, E::Tick},
         {{true, true, 15}, {true, false, 15}, {false, false, 0}}},
        {"a reading alone draws and keeps the period",
         {E::Reset, E::Start, E::TickWithLevels, E::TickWithLevels},
         {{true, true, 15}, {true, false, 0}}},
        {"activating again keeps the temperature count",
         {E::Reset, E::Start, E::Tick, E::Tick, E::Start, E::Tick},
         {{true, true, 15}, {false, false, 0}, {true, false, 15}}},
        {"initialising again reads the temperature at once",
         {E::Reset, E::Start, E::Tick, E::Tick, E::Reset, E::Tick},
         {{true, true, 15}, {false, false, 0}, {false, true, 0}}},
    };
    for (const ScheduleCase& c : cases) {
        CMeterPollSchedule s;
        EXPECT_EQ(RunSchedule(s, c.events), c.ticks) << c.name;
    }
}

// The temperature is read at the first tick and then every 201st: ticks 1,
// 202 and 403 of 603, about every 3 s at 15 ms.
TEST(MeterPollSchedule, TemperatureEveryTwoHundredAndFirstTick)
{
    CMeterPollSchedule s;
    s.Reset();
    s.Start();
    std::vector<int> reads;
    for (int tick = 1; tick <= 603; ++tick) {
        if (s.Tick(true).readTemperature)
            reads.push_back(tick);
        if (tick == 1) {
            EXPECT_EQ(s.TicksSinceTemperature(), 1);
        }
    }
    EXPECT_EQ(reads, (std::vector<int>{1, 202, 403}));
}

} // namespace
