// The unit sheet with the link on its own thread against korvel-unitsim,
// when the unit goes away and when the user stops a slow On Line:
//   - a unit pulled out (the simulator killed: its device goes with it) or
//     one that stops answering (the simulator frozen) while on line turns
//     the sheet into its lost state from what the link thread reports, and
//     the next On Line finds a unit plugged in again at the speed the last
//     one answered at and sends it the preset, edits made meanwhile included;
//   - Cancel during a slow unit's On Line stops after the frame on the wire,
//     the window goes on handling events all along, the sheet is off line.
#include "base/unit_type.h"
#include "comms/qt/link_thread.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "comms/unit_param_sink.h"
#include "controls/colour_helpers.h"
#include "document/korveler_doc.h"
#include "editing/display_options.h"
#include "editing/meter_logic.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "page_children.h"
#include "support/recording_prompt.h"
#include "support/unitsim_process.h"
#include "transfer_wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>

namespace {

constexpr int kBaud38400 = 4;

void SaveShot(QWidget& w, const QString& name)
{
    const QByteArray dir = qgetenv("KORVEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + name);
}

class SheetOnLinkThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.OnNewDocument();
        doc.SetPrompt(&prompt);
        link.SetPort(&port);
        link.SetPrompt(&prompt);
        link.SetConnectionType(1);
        link.SetPortIndex(0);
        // The search's first speed is not the unit's: after it has been found
        // the link remembers where it answered.
        link.SetBaudIndex(6);
        thread = std::make_unique<CLinkThread>(link, CLinkThread::PortHandOver::LinkPort);
        doc.SetParamSink(&sink);
        sheet = CreateUnitSheet(doc, link, display);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        page = sheet->Page(0);
    }
    void TearDown() override
    {
        sheet.reset();
        doc.SetParamSink(nullptr);
        thread.reset();
        link.SetOnline(false);
        link.ClosePort();
    }
    std::unique_ptr<UnitSimProcess> StartUnit(std::vector<std::string> args, const char* baud = "38400")
    {
        args.insert(args.end(), {"--unit-baud", baud});
        auto sim = std::make_unique<UnitSimProcess>(args);
        port.SetDeviceOverride(sim->Link());
        return sim;
    }
    void ClickOnLine() { QTest::mouseClick(sheet->onLineButton, Qt::LeftButton); }
    QString Temperature() const { return Child<QLabel>(page, "tempValue")->text(); }
    // A gain typed into Output 1's box, applied as the box loses the focus.
    void TypeGain(const char* text)
    {
        QLineEdit* edit = Child<QLineEdit>(page, "gainEdit", 0);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    // Whether the unit's live settings are the document's current preset:
    // the unit's own copy of the preset, stored with one StorePreset frame,
    // against what the single-group frames left in its live settings.
    ::testing::AssertionResult UnitHoldsTheDocument(UnitSimProcess& sim)
    {
        {
            LinkHold hold(link);
            if (StorePresetToUnit(link, doc, 0).framesAcked != 1)
                return ::testing::AssertionFailure() << "the unit did not take the reference store";
        }
        const int frames = static_cast<int>(sim.Received("write").size());
        if (!QTest::qWaitFor([&] { return sim.State().value("appliedFrames", -1) >= frames; }, 5000))
            return ::testing::AssertionFailure() << "the unit did not apply every frame";
        const nlohmann::json state = sim.State();
        if (state["live"] != state["presets"][0]["settings"])
            return ::testing::AssertionFailure()
                   << "live " << state["live"].dump() << "\nstored " << state["presets"][0]["settings"].dump();
        return ::testing::AssertionSuccess();
    }

    RecordingPrompt prompt;
    DisplayOptions display;
    CKorvelerDoc doc;
    QtSerialPort port;
    SerialLink link;
    CUnitParamSink sink{link};
    std::unique_ptr<CLinkThread> thread;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;
};

struct LossCase {
    const char* name;
    int signal; // what happens to the unit
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class UnitLoss : public SheetOnLinkThread, public ::testing::WithParamInterface<LossCase> {};

TEST_P(UnitLoss, TheSheetShowsTheLossAndTheNextOnLineSendsThePresetToTheUnitFoundAgain)
{
    auto sim = StartUnit({"--pace"});
    ASSERT_TRUE(sim->Started()) << sim->Error();
    ClickOnLine();
    ASSERT_TRUE(WaitForTransfers());
    ASSERT_TRUE(link.Online()) << "On Line did not reach the unit";
    EXPECT_EQ(link.BaudIndex(), kBaud38400);
    EXPECT_EQ(sim->Received("write").size(), 29u);
    // The unit's default temperatures are 34 and 36 degrees.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Temperature() == QStringLiteral(" 36°C"); }, 5000))
        << Temperature().toStdString();
    EXPECT_EQ(sheet->onLineButton->text(), QStringLiteral("On Line"));

    ASSERT_TRUE(sim->Signal(GetParam().signal));
    // Within the meter queries' time-outs: three attempts of about a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->UnitLost(); }, 20000)) << "the loss was not seen";
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(sheet->onLineButton->text(), QStringLiteral("Unit Lost"));
    EXPECT_EQ(sheet->onLineButton->CurrentLook().fill, MakeRgb(255, 0, 0));
    EXPECT_EQ(Temperature(), QStringLiteral("---°C"));
    EXPECT_EQ(page->MeterValue(0), kNoMeterReading);
    EXPECT_EQ(page->MeterValue(1), kNoMeterReading);
    EXPECT_TRUE(sheet->LinkStatusText().startsWith(QStringLiteral("Unit lost at ")))
        << sheet->LinkStatusText().toStdString();

    // An edit now stays in the document and the sheet says the unit lacks it.
    const int gainBefore = doc.GetGain(0);
    TypeGain("-4");
    ASSERT_NE(doc.GetGain(0), gainBefore);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sheet->LinkStatusText().contains(QStringLiteral("Not yet on the unit: 1 setting changed since."));
        },
        5000))
        << sheet->LinkStatusText().toStdString();
    SaveShot(*sheet, QStringLiteral("sheet_unit_lost_%1.png").arg(QString::fromUtf8(GetParam().name)));

    // Plugged in again: another unit on another device behind the same port.
    sim->Signal(SIGKILL);
    sim->Stop();
    auto again = StartUnit({"--pace"});
    ASSERT_TRUE(again->Started()) << again->Error();
    ClickOnLine();
    ASSERT_TRUE(WaitForTransfers());
    ASSERT_TRUE(link.Online()) << (prompt.Messages().empty() ? "" : prompt.Messages().front().text);
    EXPECT_FALSE(sheet->UnitLost());
    EXPECT_EQ(sheet->onLineButton->text(), QStringLiteral("On Line"));
    EXPECT_EQ(sheet->LinkStatusText(), QString());
    // Found at once at the speed the lost unit answered at.
    EXPECT_EQ(again->Received("identify").size(), 1u);
    EXPECT_EQ(again->Received("write").size(), 29u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Temperature() == QStringLiteral(" 36°C"); }, 5000));
    EXPECT_TRUE(UnitHoldsTheDocument(*again));
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, UnitLoss, ::testing::Values(LossCase{"PulledOut", SIGKILL}, LossCase{"Silent", SIGSTOP}),
                         [](const auto& info) { return std::string(info.param.name); });

// A unit as unkind as the protocol allows (stray bytes before some replies,
// anything in the reply bytes the protocol leaves free, no reply sums, at
// the line's pace) is never taken for a lost one.
TEST_F(SheetOnLinkThread, AnUnkindButAnsweringUnitIsNeverLost)
{
    auto sim = StartUnit({"--pace", "--stray-every", "3", "--loose-replies", "--reply-sums", "zero"});
    ASSERT_TRUE(sim->Started()) << sim->Error();
    ClickOnLine();
    ASSERT_TRUE(WaitForTransfers());
    ASSERT_TRUE(link.Online());
    const auto queries = [&] { return sim->Received("query").size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return queries() >= 150; }, 30000)) << queries();
    EXPECT_FALSE(sheet->UnitLost()) << sheet->LinkStatusText().toStdString();
    EXPECT_TRUE(link.Online());
    EXPECT_EQ(Temperature(), QStringLiteral(" 36°C"));
    EXPECT_TRUE(prompt.Messages().empty());
}

// A unit at 2400 baud that answers every frame 100 ms late (well inside the
// reply time-out): On Line takes seconds. The
// window handles its timers all along, Cancel stops the run after the frame
// on the wire, and the sheet stays off line with a word about it.
TEST_F(SheetOnLinkThread, CancelStopsASlowOnLineAndTheWindowKeepsRunning)
{
    auto sim = StartUnit({"--pace", "--late-every", "1", "--late-ms", "100"}, "2400");
    ASSERT_TRUE(sim->Started()) << sim->Error();
    link.SetBaudIndex(0);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    ClickOnLine();
    CWait* wait = OpenWaitWindow();
    ASSERT_NE(wait, nullptr) << "no progress window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return wait->Bar()->value() >= 3; }, 20000)) << "no progress shown";
    const int ticksWhileSending = ticks;
    EXPECT_GE(ticksWhileSending, 10) << "the window's timers stood still while the line was busy";
    EXPECT_EQ(wait->Text(), QStringLiteral("Sending P0 : Preset 0"));
    EXPECT_EQ(wait->Bar()->maximum(), 29);
    EXPECT_EQ(wait->Bar()->text(), QStringLiteral("%1 of 29 frames").arg(wait->Bar()->value()));
    SaveShot(*wait, QStringLiteral("sheet_on_line_progress.png"));

    const int shown = wait->Bar()->value();
    QTest::mouseClick(wait->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());
    const int sent = static_cast<int>(sim->Received("write").size());
    // The frame shown as next may have been on the wire already; no more.
    EXPECT_GE(sent, shown);
    EXPECT_LE(sent, shown + 1);
    EXPECT_FALSE(link.Online());
    EXPECT_FALSE(sheet->UnitLost());
    EXPECT_EQ(sheet->onLineButton->text(), QStringLiteral("On Line"));
    EXPECT_EQ(sheet->LinkStatusText(),
              QStringLiteral("On Line cancelled after %1 of 29 frames: the unit is off line.").arg(sent));
    // Off line: an edit stays at home.
    TypeGain("-4");
    QTest::qWait(300);
    EXPECT_EQ(static_cast<int>(sim->Received("write").size()), sent);
    EXPECT_TRUE(prompt.Messages().empty());
}

} // namespace
