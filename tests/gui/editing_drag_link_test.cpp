// Drags on line with the link on its own thread, against korvel-unitsim
// replying at the wire's pace: the mouse moves faster than the line carries
// frames, so most intermediate values never go out, yet once the drag ends
// the unit must hold exactly what the document holds. The reference is the
// unit's own copy of the document: the final preset stored into one of its
// memories with a StorePreset frame (a different block layout from the
// single-group frames of the drag), compared with its live settings.
#include "base/unit_type.h"
#include "comms/link_worker.h"
#include "comms/qt/link_thread.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "comms/unit_param_sink.h"
#include "document/korveler_doc.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "page_children.h"
#include "support/recording_prompt.h"
#include "support/unitsim_process.h"
#include "transfer_wait.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

QWindow* WindowOf(QWidget* w) { return w->window()->windowHandle(); }
QPoint InWindow(QWidget* w, QPoint p) { return w->mapTo(w->window(), p); }
void MoveTo(QWidget* w, QPoint p) { QTest::mouseMove(WindowOf(w), InWindow(w, p)); }

// A drag with no pause between the mouse steps: each step posts its frame
// and returns, as fast as the window takes the events.
void FastDrag(QWidget* w, QPoint from, QPoint to, int steps)
{
    MoveTo(w, from);
    QTest::mousePress(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, from));
    for (int i = 1; i <= steps; ++i)
        MoveTo(w, from + (to - from) * i / steps);
    QTest::mouseRelease(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, to));
}

struct SpeedCase {
    const char* name;
    int baudIndex;
    const char* baud;
};

class DragOnLink : public ::testing::Test, public ::testing::WithParamInterface<SpeedCase> {
protected:
    void SetUp() override
    {
        sim = std::make_unique<UnitSimProcess>(std::vector<std::string>{"--pace", "--unit-baud", GetParam().baud});
        ASSERT_TRUE(sim->Started()) << sim->Error();
        doc.OnNewDocument();
        // Band 4 of Output 1 away from the other handles, which all start at one point.
        doc.channel[0][0].peq[3].freq = 150;
        doc.SetPrompt(&prompt);
        link.SetPort(&port);
        link.SetPrompt(&prompt);
        link.SetConnectionType(1);
        link.SetPortIndex(0);
        link.SetBaudIndex(GetParam().baudIndex);
        port.SetDeviceOverride(sim->Link());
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
    QPoint Handle(int b) const
    {
        const HandleRect& h = page->Graph().handleRect[b];
        const CGraphArea* area = Child<CGraphArea>(page, "graphArea");
        return area->pos() + area->ClientRect().topLeft() + QPoint(int(h.x + h.width / 2), int(h.y + h.height / 2));
    }

    RecordingPrompt prompt;
    DisplayOptions display;
    CKorvelerDoc doc;
    QtSerialPort port;
    SerialLink link;
    CUnitParamSink sink{link};
    std::unique_ptr<CLinkThread> thread;
    std::unique_ptr<UnitSimProcess> sim;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;
};

TEST_P(DragOnLink, AfterFastDragsTheUnitHoldsTheDocumentsValues)
{
    QTest::mouseClick(WindowOf(sheet->onLineButton), Qt::LeftButton, Qt::NoModifier,
                      InWindow(sheet->onLineButton, sheet->onLineButton->rect().center()));
    ASSERT_TRUE(WaitForTransfers());
    ASSERT_TRUE(link.Online()) << "On Line did not reach the unit";
    const std::size_t presetFrames = sim->Received("write").size();
    ASSERT_EQ(presetFrames, 29u);
    // The meters read on the link thread; the unit's default temperatures are 34 and 36 degrees.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Child<QLabel>(page, "tempValue")->text() == QStringLiteral(" 36°C"); }, 5000))
        << Child<QLabel>(page, "tempValue")->text().toStdString();

    // Two bands dragged one after the other, then the first one again.
    FastDrag(page, Handle(0), Handle(0) + QPoint(60, -40), 40);
    FastDrag(page, Handle(3), Handle(3) + QPoint(-50, 35), 40);
    FastDrag(page, Handle(0), Handle(0) + QPoint(-30, 60), 40);
    ASSERT_NE(doc.GetPeqGain(0, 0), 0) << "the drags did not reach the handles";
    ASSERT_NE(doc.GetPeqGain(0, 3), 0);

    {
        // Everything waiting goes out before the hold begins.
        LinkHold hold(link);
        const std::size_t dragFrames = sim->Received("write").size() - presetFrames;
        EXPECT_GE(dragFrames, 2u) << "the last value of each band went out";
        RecordProperty("dragFrames", static_cast<int>(dragFrames));
        const TransferResult stored = StorePresetToUnit(link, doc, 0);
        ASSERT_EQ(stored.framesAcked, 1);
    }
    // The unit writes its state once it has applied a frame, which may be
    // after its acknowledge has left.
    const int frames = static_cast<int>(sim->Received("write").size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim->State().value("appliedFrames", -1) >= frames; }, 5000));
    const nlohmann::json state = sim->State();
    EXPECT_EQ(state["live"], state["presets"][0]["settings"]) << "the unit's settings are not the document's";
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Speeds, DragOnLink,
                         ::testing::Values(SpeedCase{"Baud2400", 0, "2400"}, SpeedCase{"Baud38400", 4, "38400"},
                                           SpeedCase{"Baud115200", 6, "115200"}),
                         [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

} // namespace
