// A rack driven at once, on scripted ports: every unit gets its own outcome,
// a dead or absent unit stops none of the others, and each unit's frames
// carry the type that unit reported, whatever the program's own type is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "base/unit_type.h"
#include "comms/rack_preset_jobs.h"
#include "comms/serial_link.h"
#include "document/korveler_doc.h"
#include "support/fake_port.h"

namespace {

using ::testing::ElementsAre;

// A scripted port with its own virtual clock, as the factory hands it out.
class OwnedFakePort final : public IBytePort {
public:
    // The FakePort is built on a reference to clock. Members are constructed in declaration order
    // and clock is declared first, so the reference is to a live object.
    OwnedFakePort() : port(clock) {}
    PortError Open(int portIndex, int baud) override { return port.Open(portIndex, baud); }
    void Close() override { port.Close(); }
    bool IsOpen() const override { return port.IsOpen(); }
    void DiscardInput() override { port.DiscardInput(); }
    std::size_t Write(const std::uint8_t* d, std::size_t n, int t) override { return port.Write(d, n, t); }
    std::size_t Read(std::uint8_t* d, std::size_t n, int t, int i) override { return port.Read(d, n, t, i); }

    // Each port owns its own clock, so units driven at once never share time state.
    VirtualClock clock;
    FakePort port;
};

// A unit that answers only at 38400 with type code typeCode and
// acknowledges every write frame; it records the writes it heard.
FakePort::Responder UnitAt38400(std::uint8_t typeCode, std::vector<Bytes>* heard, std::mutex* lock)
{
    // The capture is by value, so the lambda keeps copies of the two pointers and the type code.
    // The vector and mutex they point to must outlive every port the lambda is given to.
    return [=](const Bytes& w, int baud) -> std::optional<FakeReply> {
        // At any other rate the port stays silent, so only 38400 ever yields an identify reply.
        if (baud != 38400)
            return std::nullopt;
        // Only the exact identify request gets the typed reply, and identify requests are never
        // recorded. Every other write is recorded and acknowledged with 0xA0.
        if (w == Bytes{0xE0, 0x01})
            return FakeReply{Summed({0xE8, 0x00, 0x09, 0x00, typeCode, 2, 1, 5, 1, 0})};
        // The recorded vectors are written under the shared mutex, which the outcome callback also
        // takes.
        const std::lock_guard<std::mutex> guard(*lock);
        heard->push_back(w);
        return FakeReply{{0xA0}};
    };
}

class RackRunner : public ::testing::Test {};

TEST_F(RackRunner, EachUnitGetsItsOwnOutcome)
{
    // Four units with only a name and a port set. Only Left gets a speed, so the other three start
    // with none.
    std::vector<RackUnit> units(4);
    const char* names[] = {"Left", "Dead", "Stranger", "Absent"};
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i].name = names[i];
        units[i].port = "COM " + std::to_string(i + 1);
    }
    units[0].speed = 9600; // the search goes on from there: 9600, 115200, 38400

    std::mutex lock;
    std::vector<Bytes> heardByLeft;
    std::vector<Bytes> heardByStranger;
    // Each unit gets a different fault. Dead gets no responder and so never answers. Absent fails
    // at Open with NoDevice. Stranger answers identify with type code 0x33, while Left answers
    // with 0x32.
    const RackPortFactory makePort = [&](const RackUnit& unit) -> std::unique_ptr<IBytePort> {
        auto p = std::make_unique<OwnedFakePort>();
        if (unit.name == "Left")
            p->port.SetResponder(UnitAt38400(0x32, &heardByLeft, &lock));
        else if (unit.name == "Stranger")
            p->port.SetResponder(UnitAt38400(0x33, &heardByStranger, &lock));
        else if (unit.name == "Absent")
            p->port.SetOpenError(PortError::NoDevice);
        return p;
    };
    // One document per unit, indexed like units, so the job for unit i stores from docs[i].
    std::vector<std::unique_ptr<CKorvelerDoc>> docs;
    for (std::size_t i = 0; i < units.size(); ++i) {
        docs.push_back(std::make_unique<CKorvelerDoc>());
        docs.back()->OnNewDocument();
    }
    // Counts callbacks per unit; each entry must end at exactly 1, failed units included.
    std::vector<int> done(units.size(), 0);
    SteadyClock clock;

    const std::vector<RackUnitResult> results = RunRack(
        units, makePort,
        [&](std::size_t i, const RackUnit&, SerialLink& link) {
            // Stores presets 1 and 3 of the unit's own document; this list is what left.stored is
            // compared with.
            return RackStore(link, *docs[i], {1, 3});
        },
        clock,
        [&](std::size_t i, const RackUnitResult&) {
            // The same mutex as the responders' writes, so the increments are serialised.
            const std::lock_guard<std::mutex> guard(lock);
            ++done[i];
        });

    ASSERT_EQ(results.size(), 4u);
    EXPECT_THAT(done, ElementsAre(1, 1, 1, 1));
    const RackJobResult& left = results[0].result;
    EXPECT_EQ(left.step, RackStep::Ok);
    EXPECT_THAT(left.stored, ElementsAre(1, 3));
    // Left started at 9600 and was found at 38400, the one rate its responder answers.
    EXPECT_EQ(left.baud, 38400);
    EXPECT_EQ(left.unitType, 0x32);
    ASSERT_EQ(heardByLeft.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        // Each store frame is 741 bytes. Byte 3 carries the unit's type code and byte 6 the write
        // kind.
        EXPECT_EQ(heardByLeft[k].size(), 741u);
        EXPECT_EQ(heardByLeft[k][3], 0x32) << "the frame carries the type this unit reported";
        EXPECT_EQ(heardByLeft[k][6], 3) << "a preset store";
    }
    // The frames carry 0x32, yet every document still reports kUnitTypeKV200. The type therefore
    // comes from the identify reply, not from the document.
    for (const auto& d : docs)
        EXPECT_EQ(d->UnitType(), kUnitTypeKV200) << "a rack store leaves the documents' type alone";

    EXPECT_EQ(results[1].result.step, RackStep::NotIdentified);
    EXPECT_EQ(results[1].result.identify, IdentifyResult::NoResponse);
    // Dead never answered and stored nothing; failedSlot names 1, the first preset of the store
    // list.
    EXPECT_EQ(results[1].result.failedSlot, 1);
    EXPECT_TRUE(results[1].result.stored.empty());

    EXPECT_EQ(results[2].result.step, RackStep::NotIdentified);
    EXPECT_EQ(results[2].result.identify, IdentifyResult::WrongDevice);
    // Stranger answered identify but with a foreign type, so it is judged WrongDevice and no store
    // frame reaches it.
    EXPECT_TRUE(heardByStranger.empty()) << "nothing is stored into a unit of another kind";

    EXPECT_EQ(results[3].result.step, RackStep::PortFailure);
    // Absent fails at Open, so its outcome is a port failure carrying the port's own error.
    EXPECT_EQ(results[3].result.portError, PortError::NoDevice);
}

TEST_F(RackRunner, RecallAndSendCarryTheReportedType)
{
    std::vector<RackUnit> units(1);
    units[0].name = "Only";
    // The only unit starts at 38400, the rate its responder answers, so no other rate is needed.
    units[0].speed = 38400;
    std::mutex lock;
    std::vector<Bytes> heard;
    // The factory ignores the unit it is given, and every port it makes records into the same
    // heard vector.
    const RackPortFactory makePort = [&](const RackUnit&) -> std::unique_ptr<IBytePort> {
        auto p = std::make_unique<OwnedFakePort>();
        p->port.SetResponder(UnitAt38400(0x31, &heard, &lock));
        return p;
    };
    CKorvelerDoc doc;
    doc.OnNewDocument();
    SteadyClock clock;

    // This RunRack call passes no outcome callback, so that parameter must have a default.
    const auto recalled = RunRack(
        units, makePort, [](std::size_t, const RackUnit&, SerialLink& link) { return RackRecall(link, 3); }, clock);
    ASSERT_EQ(recalled[0].result.step, RackStep::Ok);
    // Recall of unit preset 3 for type "1": F1 00 08 31 01 0D 04 03 and its sum.
    ASSERT_EQ(heard.size(), 1u);
    // Byte 3 is 0x31, the type this responder reported. Only the recall frame is in heard, because
    // the responder returns before recording an identify request.
    EXPECT_THAT(heard[0], ElementsAre(0xF1, 0x00, 0x08, 0x31, 0x01, 0x0D, 0x04, 0x03, 0x3F));

    // Cleared so the count below covers only the send run.
    heard.clear();
    const auto sent = RunRack(
        units, makePort, [&](std::size_t, const RackUnit&, SerialLink& link) { return RackSend(link, doc, 4); }, clock);
    EXPECT_EQ(sent[0].result.step, RackStep::Ok);
    // A whole-document send takes 29 acknowledged frames, and heard confirms that each of them
    // reached the unit.
    EXPECT_EQ(sent[0].result.framesAcked, 29);
    EXPECT_EQ(heard.size(), 29u);
}

} // namespace
