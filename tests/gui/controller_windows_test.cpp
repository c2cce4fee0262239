// The Preset Controller, the "RS232 Port" dialog and the live link of the unit
// sheet, driven through real widgets. Where a unit must answer, korvel-unitsim
// runs on a pseudo-terminal that the program reaches as "COM 1" (through
// KORVEL_SERIAL_PORTS, as a user's run would); its frame log shows what the
// unit heard. Where no unit may answer, a scripted port on a virtual clock
// stands in, so the link's time-outs pass without waiting.
#include "app/korveler_app.h"
#include "app/main_frame.h"
#include "app/message_prompt.h"
#include "app/pear_tree.h"
#include "app/unit_tool_bar.h"
#include "comms/link_worker.h"
#include "comms/param_send.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "comms/windows/check_images.h"
#include "comms/windows/preset_control.h"
#include "comms/windows/recall_presets.h"
#include "comms/windows/rs232_port_dlg.h"
#include "comms/windows/store_presets.h"
#include "comms/windows/unit_link_setup.h"
#include "controls/colour_helpers.h"
#include "controls/network_port_entry.h"
#include "controls/port_preferences.h"
#include "controls/wait_wnd.h"
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "base/unit_type.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "page_children.h"
#include "support/fake_port.h"
#include "support/recording_prompt.h"
#include "support/ser2net_process.h"
#include "support/unitsim_process.h"
#include "transfer_wait.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing::ElementsAre;

constexpr int kBaud38400 = 4; // the simulator's own speed

void SaveShot(QWidget& w, const char* name)
{
    const QByteArray dir = qgetenv("KORVEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
}

// Runs body on the modal dialog that the next exec() opens.
void OnNextModal(std::function<void(QWidget*)> body)
{
    QTimer::singleShot(0, [body = std::move(body)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        body(modal);
    });
}

// Every text the "Please Wait" window showed, read off the screen while a
// store run goes on: the run lets paint and timer work through between
// frames, and a zero-time timer looks at the window each time.
class WaitWatcher {
public:
    WaitWatcher()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* wait = qobject_cast<CWait*>(w);
                if (!wait || !wait->isVisible())
                    continue;
                if (texts.empty() || texts.back() != wait->Text().toStdString()) {
                    texts.push_back(wait->Text().toStdString());
                    if (texts.size() == 1)
                        SaveShot(*wait, "controller_wait.png");
                }
            }
        });
        m_timer.start();
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};

// The write frames the unit heard, by what they carried. A frame whose
// acknowledge came too late for the link (a loaded machine can hold the
// simulator back) is sent again whole; the unit hears it twice in a row and
// it counts once here.
std::vector<json> Writes(const UnitSimProcess& sim, const std::string& what = {})
{
    std::vector<json> out;
    json previous;
    for (json f : sim.LogLines()) {
        if (f.value("dir", "") != "in")
            continue;
        f.erase("t");
        if (f == previous)
            continue;
        previous = f;
        if (f.value("kind", "") == "write" && (what.empty() || f.value("what", "") == what))
            out.push_back(f);
    }
    return out;
}

// Bytes as the frame log writes them: "F1 00 1F ...".
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string s;
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

std::vector<int> SlotsOf(const std::vector<json>& frames)
{
    std::vector<int> numbers;
    for (const json& f : frames)
        numbers.push_back(f.value("slot", -1));
    return numbers;
}

// Clicks the check box of a list row.
void ClickCheck(QTreeWidget* list, int row)
{
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 9, r.center().y()));
}

// A preset document whose positions show other records than their own, so a
// mix-up of position and record shows.
void NamePresets(CKorvelerDoc& doc)
{
    doc.OnNewDocument();
    std::swap(doc.presetOrder[2], doc.presetOrder[7]);
    std::swap(doc.presetOrder[5], doc.presetOrder[0]);
    for (int r = 0; r < 10; ++r)
        doc.SetName(r, "Record " + std::to_string(r));
    doc.SetModifiedFlag(false);
}

class ControllerBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.SetPrompt(&prompt);
        NamePresets(doc);
    }
    void TearDown() override
    {
        programLink.reset();
        qunsetenv("KORVEL_SERIAL_PORTS");
    }
    // The program's unit link, once a test has made one.
    SerialLink& Link() { return programLink->Link(); }

    std::optional<CProgramUnitLink> programLink;

    CKorvelerDoc doc;
    DisplayOptions display;
    RecordingPrompt prompt;
};

// ---------------------------------------------------------------------------
// Against the simulated unit on "COM 1"

class ControllerWithUnit : public ControllerBase {
protected:
    void Start(std::vector<std::string> args = {})
    {
        sim = std::make_unique<UnitSimProcess>(std::move(args));
        ASSERT_TRUE(sim->Started()) << sim->Error();
        qputenv("KORVEL_SERIAL_PORTS", QByteArray::fromStdString(sim->Link()));
        programLink.emplace();
        Link().SetPrompt(&prompt);
        doc.SetParamSink(&programLink->Sink());
        Link().SetPortIndex(0);
        Link().SetBaudIndex(kBaud38400);
    }
    std::unique_ptr<UnitSimProcess> sim;
};

TEST_F(ControllerWithUnit, StoringPositionsTwoAndFiveFillsThoseUnitSlots)
{
    // Replies a little late, so the wait window's texts stay long enough to be read.
    Start({"--late-every", "1", "--late-ms", "150"});
    doc.SetCurrentPreset(4);
    CPresetControl sheet(doc, Link());
    sheet.show();
    CStorePresets* page = sheet.StorePage();
    EXPECT_FALSE(page->StoreButton()->isEnabled());
    ClickCheck(page->List(), 2);
    ClickCheck(page->List(), 5);
    EXPECT_TRUE(page->IsChecked(2));
    EXPECT_TRUE(page->IsChecked(5));
    ASSERT_TRUE(page->StoreButton()->isEnabled());
    SaveShot(sheet, "controller_store_page.png");

    WaitWatcher watcher;
    QTest::mouseClick(page->StoreButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());

    EXPECT_THAT(watcher.texts, ElementsAre("Sending Preset 2 Data", "Sending Preset 5 Data"));
    EXPECT_THAT(SlotsOf(Writes(*sim, "StorePreset")), ElementsAre(2, 5));
    EXPECT_EQ(Writes(*sim).size(), 2u);
    // Every store ends off line, so the second one identifies again.
    EXPECT_EQ(sim->Received("identify").size(), 2u);
    // One summary at the end, and nothing else.
    EXPECT_THAT(prompt.Texts(), ElementsAre("Stored P2, P5."));
    // The unit holds the presets shown at those positions (records 7 and 0).
    const json state = sim->State();
    EXPECT_EQ(state["presets"][2]["name"], "Record 7        ");
    EXPECT_EQ(state["presets"][5]["name"], "Record 0        ");
    EXPECT_EQ(doc.currentPreset, 4);
    EXPECT_FALSE(Link().Online());
    EXPECT_FALSE(doc.IsModified());
    // The wait window is gone; what is in the unit now is no longer ticked.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<CWait*>(w) && w->isVisible());
    EXPECT_FALSE(page->IsChecked(2));
    EXPECT_FALSE(page->IsChecked(5));
    EXPECT_FALSE(page->StoreButton()->isEnabled());
}

// A unit that drops every second reply: the run does not claim success, its
// summary names what is in the unit and what is not, and only the stored
// presets lose their ticks.
TEST_F(ControllerWithUnit, StoreRunThatLosesRepliesSaysWhatWasStored)
{
    Start({"--drop-every", "2"});
    CPresetControl sheet(doc, Link());
    sheet.show();
    CStorePresets* page = sheet.StorePage();
    QTest::mouseClick(page->SelectAllButton(), Qt::LeftButton);
    QTest::mouseClick(page->StoreButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());

    // A lost identify reply: the speed the unit answered at a moment ago is
    // asked again, so the run goes on to the end and says so.
    EXPECT_THAT(SlotsOf(Writes(*sim, "StorePreset")), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_GT(sim->Received("identify").size(), 10u) << "replies were lost";
    ASSERT_FALSE(prompt.Messages().empty());
    EXPECT_EQ(prompt.Messages().back().text, "Stored P0\u2013P9.");
    EXPECT_EQ(prompt.Messages().back().icon, MsgIcon::Information);
    EXPECT_EQ(prompt.Messages().size(), 1u) << "no message for a reply asked again";
    for (int p = 0; p < 10; ++p)
        EXPECT_FALSE(page->IsChecked(p)) << "P" << p;
    SaveShot(sheet, "controller_store_summary.png");
}

// A store run to a slow unit cancelled part way: it stops once the exchange
// on the wire is over, and its summary names what was stored and what not.
TEST_F(ControllerWithUnit, CancelledStoreRunSaysWhatWasStored)
{
    Start({"--late-every", "1", "--late-ms", "150"});
    CPresetControl sheet(doc, Link());
    sheet.show();
    CStorePresets* page = sheet.StorePage();
    QTest::mouseClick(page->SelectAllButton(), Qt::LeftButton);
    QTest::mouseClick(page->StoreButton(), Qt::LeftButton);
    CWait* wait = OpenWaitWindow();
    ASSERT_NE(wait, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wait->Text() == QStringLiteral("Sending Preset 3 Data"); }, 20000));
    EXPECT_EQ(wait->Bar()->text(), QStringLiteral("3 of 10 presets"));
    SaveShot(*wait, "controller_store_progress.png");
    QTest::mouseClick(wait->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());

    // P3's store frame may have been on the wire already when Cancel came.
    const std::vector<int> stored = SlotsOf(Writes(*sim, "StorePreset"));
    ASSERT_TRUE(stored == std::vector<int>({0, 1, 2}) || stored == std::vector<int>({0, 1, 2, 3}))
        << testing::PrintToString(stored);
    const int n = static_cast<int>(stored.size());
    const std::string summary =
        "Stored P0\u2013P" + std::to_string(n - 1) + ".\nNot stored P" + std::to_string(n) + "\u2013P9: cancelled.";
    EXPECT_THAT(prompt.Texts(), ElementsAre(summary));
    for (int p = 0; p < 10; ++p)
        EXPECT_EQ(page->IsChecked(p), p >= n) << "P" << p;
    EXPECT_FALSE(Link().Online());
}

TEST_F(ControllerWithUnit, RecallingTheFirstButtonSendsNumberOneAndLightsIt)
{
    Start();
    CPresetControl sheet(doc, Link());
    sheet.show();
    sheet.Tabs()->setCurrentIndex(1);
    CRecallPresets* page = sheet.RecallPage();
    EXPECT_EQ(page->Button(0)->text(), QStringLiteral("P0 : Record 5"));
    EXPECT_EQ(page->Button(2)->text(), QStringLiteral("P2 : Record 7"));

    QTest::mouseClick(page->Button(0), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());

    EXPECT_THAT(SlotsOf(Writes(*sim, "RecallPreset")), ElementsAre(1));
    EXPECT_EQ(Writes(*sim).size(), 1u);
    EXPECT_EQ(page->LastRecalled(), 0);
    EXPECT_EQ(page->OutcomeText(), QStringLiteral("Unit preset 1 recalled: the unit acknowledged."));
    EXPECT_FALSE(Link().Online());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetName(5), "Record 5");

    // Lit and sunken: full blue with a dark top-left bevel ring; the others
    // half-lightness blue with a light one.
    const ColorRef blue = MakeRgb(0, 0, 255);
    for (int i = 0; i < CRecallPresets::kPositions; ++i) {
        const QImage face = page->Button(i)->grab().toImage();
        const int midY = face.height() / 2;
        const bool lit = i == 0;
        const ColorRef fill = lit ? blue : ShadeColor(64, blue);
        EXPECT_EQ(face.pixelColor(5, midY), ToQColor(fill)) << "button " << i;
        EXPECT_EQ(face.pixelColor(1, midY), ToQColor(ShadeColor(lit ? 86 : 186, fill))) << "button " << i;
    }
    SaveShot(sheet, "controller_recall_page.png");
}

TEST_F(ControllerWithUnit, EachClickOfADoubleClickRecalls)
{
    Start();
    CPresetControl sheet(doc, Link());
    sheet.show();
    sheet.Tabs()->setCurrentIndex(1);
    // What the window system delivers for a double click: press, release,
    // double-click, release.
    QWidget* button = sheet.RecallPage()->Button(9);
    const QPointF at(button->rect().center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, at, button->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    }
    ASSERT_TRUE(WaitForTransfers());
    // Both end off line, so each identifies first.
    EXPECT_THAT(SlotsOf(Writes(*sim, "RecallPreset")), ElementsAre(10, 10));
    EXPECT_EQ(sim->Received("identify").size(), 2u);
    EXPECT_EQ(sheet.RecallPage()->LastRecalled(), 9);
}

TEST_F(ControllerWithUnit, OnLineSendsThePresetAndThenEveryEditUntilTheSheetCloses)
{
    Start();
    // Band 4 of Output 1 alone at 200 Hz, away from the other handles (all at 1 kHz).
    doc.SetPeqFreqGain(168, 0, 0, 3);
    std::size_t afterOnLine = 0, afterDrag = 0;
    OnNextModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CUnitSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::mouseClick(sheet->onLineButton, Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        EXPECT_TRUE(Link().Online());
        afterOnLine = Writes(*sim).size();

        // Drag band 3's handle of Output 1 up and to the right.
        COutputPage* page = sheet->Page(0);
        const HandleRect& h = page->Graph().handleRect[3];
        const CGraphArea* area = Child<CGraphArea>(page, "graphArea");
        const QPoint base = area->pos() + area->ClientRect().topLeft();
        const QPoint from = base + QPoint(static_cast<int>(h.x + h.width / 2), static_cast<int>(h.y + h.height / 2));
        const QPoint to = from + QPoint(40, -30);
        auto mouse = [page](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
            QMouseEvent e(type, QPointF(p), QPointF(page->mapToGlobal(p)), b, bs, Qt::NoModifier);
            QApplication::sendEvent(page, &e);
        };
        mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // The drag's frames go out on the link's own thread: count them once
        // the line has carried every one.
        if (LinkWorker* worker = Link().Worker())
            worker->WaitIdle();
        afterDrag = Writes(*sim).size();

        // A gain typed into Output 1's edit box.
        QLineEdit* edit = Child<QLineEdit>(page, "gainEdit", 0);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("-6"));
        QTest::keyClick(edit, Qt::Key_Return);
        SaveShot(*sheet, "controller_unit_sheet_online.png");
        QTest::mouseClick(sheet->okButton, Qt::LeftButton);
    });
    OpenUnitSheet(doc, Link(), display);

    const std::vector<json> writes = Writes(*sim);
    ASSERT_EQ(afterOnLine, 29u);
    ASSERT_GT(afterDrag, afterOnLine);
    ASSERT_EQ(writes.size(), afterDrag + 1);
    EXPECT_EQ(writes[0].value("what", ""), "GainZero");
    EXPECT_EQ(writes[1].value("what", ""), "GainZero");
    EXPECT_EQ(writes[28].value("what", ""), "Gain");
    // The drag sends band 4 (1-based) of output 1 at every step; its last
    // frame carries the band as the document now holds it.
    for (std::size_t i = afterOnLine; i < afterDrag; ++i) {
        EXPECT_EQ(writes[i].value("what", ""), "PeqBandGroup");
        EXPECT_EQ(writes[i].value("output", 0), 1);
        EXPECT_EQ(writes[i].value("band", 0), 4);
    }
    EXPECT_EQ(writes[afterDrag - 1].value("bytes", ""),
              Hex(BuildWriteFrame(CurrentRecord(doc), ParamGroup::PeqBandGroup, 1, 4, doc.UnitType())));
    EXPECT_NE(doc.GetPeqGain(0, 3), 0);
    EXPECT_EQ(writes.back().value("what", ""), "Gain");
    EXPECT_EQ(writes.back().value("output", 0), 1);
    EXPECT_EQ(doc.GetGain(0), 210);

    // Closed: on line no more, and edits stay at home.
    EXPECT_FALSE(Link().Online());
    doc.SetGain(100, 0);
    EXPECT_EQ(Writes(*sim).size(), writes.size());
    EXPECT_TRUE(prompt.Messages().empty());
}

// A unit that sends its replies at the pace of the line, as hardware does:
// the identify reply is still arriving when a nine-byte read would be done.
TEST_F(ControllerWithUnit, StoreAndOnLineAtWireSpeed)
{
    Start({"--unit-baud", "38400", "--pace"});
    CPresetControl controller(doc, Link());
    controller.show();
    CStorePresets* page = controller.StorePage();
    ClickCheck(page->List(), 1);
    ClickCheck(page->List(), 3);
    QTest::mouseClick(page->StoreButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());
    EXPECT_THAT(SlotsOf(Writes(*sim, "StorePreset")), ElementsAre(1, 3));
    EXPECT_THAT(prompt.Texts(), ElementsAre("Stored P1, P3."));
    controller.close();

    std::size_t afterOnLine = 0;
    OnNextModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CUnitSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->onLineButton, Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        EXPECT_TRUE(Link().Online());
        afterOnLine = Writes(*sim).size();
        QTest::mouseClick(sheet->okButton, Qt::LeftButton);
    });
    OpenUnitSheet(doc, Link(), display);
    // Two stores, then the whole preset: each frame heard once, none resent.
    EXPECT_EQ(afterOnLine, 2u + 29u);
    for (const json& w : Writes(*sim))
        EXPECT_EQ(w.value("verdict", ""), "ok") << w.dump();
    EXPECT_EQ(prompt.Messages().size(), 1u) << "the store's summary alone";
}

TEST_F(ControllerWithUnit, AUnitLostMidRunEndsTheRunWithOneMessage)
{
    // Identify, store 0, identify: then the line goes dead, so the store of
    // P1 goes unacknowledged and P2 finds no unit.
    Start({"--hangup-after", "3"});
    CPresetControl sheet(doc, Link());
    sheet.show();
    CStorePresets* page = sheet.StorePage();
    QTest::mouseClick(page->SelectAllButton(), Qt::LeftButton);
    QTest::mouseClick(page->StoreButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());

    EXPECT_THAT(SlotsOf(Writes(*sim, "StorePreset")), ElementsAre(0));
    // Why the run ended, once, then what it did.
    EXPECT_THAT(prompt.Texts(), ElementsAre(kNoResponseText, "Stored P0.\nNot stored P1: not acknowledged.\n"
                                                             "Not stored P2\u2013P9: no response."));
    EXPECT_FALSE(Link().Online());
    EXPECT_EQ(doc.currentPreset, 0);
}

TEST_F(ControllerWithUnit, RemoteMenuOpensTheSimulatorAsComOneAndNoConnectionClosesIt)
{
    Start();
    QTemporaryDir dir;
    KorvelerAppOptions options;
    options.settingsFile = dir.filePath(QStringLiteral("korveler.ini"));
    options.prompt = &prompt;
    options.showSplash = false;
    options.showWindow = false;
    CKorvelerApp app(options);
    ASSERT_TRUE(app.InitInstance({}));
    // The program's edits go out through the unit link.
    EXPECT_NE(app.Doc().ParamSink(), nullptr);
    QAction* none = app.Frame()->ActionById(ID_REMOTE_NONE);
    QAction* rs232 = app.Frame()->ActionById(ID_REMOTE_RS232);
    EXPECT_TRUE(none->isChecked());
    EXPECT_FALSE(rs232->isChecked());

    OnNextModal([this](QWidget* modal) {
        auto* dlg = qobject_cast<CRs232PortDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->PortList()->itemText(0).contains(QString::fromStdString(sim->Link())));
        dlg->PortList()->setCurrentIndex(0);
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    rs232->trigger();
    EXPECT_EQ(app.Link().ConnectionType(), 1);
    EXPECT_EQ(app.Link().PortIndex(), 0);
    EXPECT_TRUE(app.Link().IsOpen());
    EXPECT_TRUE(rs232->isChecked());
    EXPECT_FALSE(none->isChecked());

    // The Preset Controller of the tool bar talks to the unit on that port.
    OnNextModal([](QWidget* modal) {
        auto* sheet = qobject_cast<CPresetControl*>(modal);
        ASSERT_NE(sheet, nullptr);
        sheet->Tabs()->setCurrentIndex(1);
        QTest::mouseClick(sheet->RecallPage()->Button(4), Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    });
    app.Frame()->ActionById(ID_PRESET_CONTROLLER)->trigger();
    EXPECT_THAT(SlotsOf(Writes(*sim, "RecallPreset")), ElementsAre(5));

    app.Link().SetOnline(true);
    none->trigger();
    EXPECT_EQ(app.Link().ConnectionType(), 0);
    EXPECT_FALSE(app.Link().Online());
    EXPECT_FALSE(app.Link().IsOpen());
    EXPECT_TRUE(none->isChecked());
    EXPECT_FALSE(rs232->isChecked());
    EXPECT_TRUE(prompt.Messages().empty());
    app.Frame()->close();
}

// A KV300 unit with a KV200 document open: On Line makes the document a
// KV300 one at once, in the tool bar too, marks it modified and says so once.
TEST_F(ControllerWithUnit, AUnitOfTheOtherTypeShowsInTheToolBarAtOnce)
{
    Start({"--unit-type", "2"});
    QTemporaryDir dir;
    KorvelerAppOptions options;
    options.settingsFile = dir.filePath(QStringLiteral("korveler.ini"));
    options.prompt = &prompt;
    options.showSplash = false;
    options.showWindow = false;
    CKorvelerApp app(options);
    ASSERT_TRUE(app.InitInstance({}));
    app.Doc().SetUnitType(kUnitTypeKV200);
    app.Frame()->ToolBar()->SyncUnitTypeList(app.Doc().UnitType());
    app.Doc().SetModifiedFlag(false);
    OnNextModal([](QWidget* modal) {
        auto* dlg = qobject_cast<CRs232PortDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        dlg->PortList()->setCurrentIndex(0);
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    app.Frame()->ActionById(ID_REMOTE_RS232)->trigger();
    ASSERT_EQ(app.Link().ConnectionType(), 1);

    QComboBox* list = app.Frame()->ToolBar()->UnitTypeList();
    EXPECT_EQ(list->currentText(), QStringLiteral("Unit Type KV200"));
    int shownWhileOpen = -1;
    bool modifiedWhileOpen = false;
    OnNextModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CUnitSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->onLineButton, Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        shownWhileOpen = list->currentIndex();
        modifiedWhileOpen = app.Doc().IsModified();
        QTest::mouseClick(sheet->okButton, Qt::LeftButton);
    });
    OpenUnitSheet(app.Doc(), app.Link(), app.Preferences().display, app.Frame());

    EXPECT_EQ(shownWhileOpen, 1) << "the list follows while the sheet is open";
    EXPECT_TRUE(modifiedWhileOpen);
    EXPECT_EQ(list->currentText(), QStringLiteral("Unit Type KV300"));
    EXPECT_EQ(app.Doc().UnitType(), kUnitTypeKV300);
    EXPECT_THAT(prompt.Texts(), ElementsAre("The unit reports Unit Type KV300. The document was Unit Type KV200 and "
                                            "is now Unit Type KV300."));
    EXPECT_EQ(Writes(*sim).size(), 29u);
    // Closed without the question about saving the changed document.
    app.Doc().SetModifiedFlag(false);
    app.Frame()->close();
}

// ---------------------------------------------------------------------------
// No unit answering: a silent port on a virtual clock

class ControllerNoUnit : public ControllerBase {
protected:
    void SetUp() override
    {
        ControllerBase::SetUp();
        link.SetPort(&port);
        link.SetPrompt(&prompt);
        link.SetPortIndex(0);
        link.SetBaudIndex(kBaud38400);
        sheet = std::make_unique<CPresetControl>(doc, link);
        sheet->show();
    }
    // Frames other than identify requests: anything meant for a unit.
    std::size_t UnitFrames() const
    {
        std::size_t n = 0;
        for (const Bytes& w : port.Writes())
            n += !w.empty() && w[0] != 0xE0;
        return n;
    }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link;
    std::unique_ptr<CPresetControl> sheet;
};

TEST_F(ControllerNoUnit, StoreRunShowsNoResponseOnceAndSendsNothing)
{
    CStorePresets* page = sheet->StorePage();
    QTest::mouseClick(page->SelectAllButton(), Qt::LeftButton);
    WaitWatcher watcher;
    QTest::mouseClick(page->StoreButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "No Response from any Device");
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(UnitFrames(), 0u);
    EXPECT_TRUE(watcher.texts.empty());
    EXPECT_FALSE(link.Online());
}

TEST_F(ControllerNoUnit, RecallShowsNoResponseOnceAndSendsNothing)
{
    sheet->Tabs()->setCurrentIndex(1);
    QTest::mouseClick(sheet->RecallPage()->Button(3), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "No Response from any Device");
    EXPECT_EQ(UnitFrames(), 0u);
    // The press is still remembered and shown.
    EXPECT_EQ(sheet->RecallPage()->LastRecalled(), 3);
    EXPECT_TRUE(sheet->RecallPage()->Button(3)->IsLit());
    EXPECT_FALSE(sheet->RecallPage()->Button(0)->IsLit());
}

// The keyboard reaches the recall buttons: Ctrl+Tab to the page, Tab to a
// button, which then wears a dotted frame inside its bevel, and Space recalls.
TEST_F(ControllerNoUnit, RecallButtonsShowTheKeyboardFocus)
{
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(sheet->Tabs()->currentIndex(), 1);
    CRecallPresets* page = sheet->RecallPage();
    CRecallButton* first = page->Button(0);
    const QImage plain = first->grab().toImage();
    for (int i = 0; i < 4 && !first->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(first->hasFocus());

    const QImage focused = first->grab().toImage();
    ASSERT_EQ(focused.size(), plain.size());
    // The frame's top edge, three pixels in: every other pixel of it dotted.
    int dotted = 0;
    for (int x = 3; x < plain.width() - 4; ++x)
        dotted += focused.pixel(x, 3) != plain.pixel(x, 3);
    EXPECT_GT(dotted, (plain.width() - 8) / 3);
    // The bevel's outer rings stay as they were.
    for (int x = 0; x < plain.width(); ++x)
        EXPECT_EQ(focused.pixel(x, 0), plain.pixel(x, 0)) << "column " << x;
    SaveShot(*sheet, "controller_recall_focus.png");

    // Tab goes on to the next button, and the frame with it.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(page->Button(1)->hasFocus());
    EXPECT_EQ(first->grab().toImage(), plain);
    QTest::keyClick(page->Button(1), Qt::Key_Space);
    EXPECT_EQ(page->LastRecalled(), 1);
}

TEST_F(ControllerNoUnit, PortThatCannotOpenShowsItsMessageOnce)
{
    port.SetOpenError(PortError::NoDevice);
    QTest::mouseClick(sheet->RecallPage()->Button(0), Qt::LeftButton);
    ASSERT_TRUE(WaitForTransfers());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Cannot Open this COM port !");
    EXPECT_NE(prompt.Messages()[0].detail.find("No such device"), std::string::npos) << prompt.Messages()[0].detail;
    EXPECT_EQ(link.ConnectionType(), 0);
    EXPECT_TRUE(port.Writes().empty());
}

// ---------------------------------------------------------------------------
// The sheet and the store page by themselves

TEST_F(ControllerNoUnit, SheetHasTwoPagesAndOnlyAnOkButton)
{
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Preset Controller"));
    ASSERT_EQ(sheet->Tabs()->count(), 2);
    EXPECT_EQ(sheet->Tabs()->tabText(0), QStringLiteral("Send Presets to Unit"));
    EXPECT_EQ(sheet->Tabs()->tabText(1), QStringLiteral("Recall Unit Presets"));
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 0);
    std::vector<QString> buttons;
    for (QPushButton* b : sheet->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible())
            buttons.push_back(b->text());
    EXPECT_THAT(buttons, ElementsAre(QStringLiteral("OK")));
    // OK stands right of the middle, inside the tab control's width.
    const QRect ok = sheet->OkButton()->geometry();
    const QRect tabs = sheet->Tabs()->geometry();
    EXPECT_GT(ok.left(), tabs.center().x());
    EXPECT_LE(ok.right(), tabs.right());
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ControllerNoUnit, StoreButtonNeedsATick)
{
    CStorePresets* page = sheet->StorePage();
    QTreeWidget* list = page->List();
    ASSERT_EQ(list->topLevelItemCount(), 10);
    for (int i = 0; i < 10; ++i) {
        const int record = doc.presetOrder[i];
        EXPECT_EQ(list->topLevelItem(i)->text(0).toStdString(),
                  "P" + std::to_string(i) + " : Record " + std::to_string(record));
        EXPECT_FALSE(page->IsChecked(i));
    }
    EXPECT_FALSE(page->StoreButton()->isEnabled());

    struct Step {
        std::function<void()> act;
        int checked;
        bool storeEnabled;
    };
    const Step steps[] = {
        {[&] { ClickCheck(list, 3); }, 1, true},
        {[&] { ClickCheck(list, 3); }, 0, false},
        {[&] { QTest::mouseClick(page->SelectAllButton(), Qt::LeftButton); }, 10, true},
        {[&] { ClickCheck(list, 9); }, 9, true},
        {[&] { QTest::mouseClick(page->ClearAllButton(), Qt::LeftButton); }, 0, false},
        {[&] {
             list->setFocus();
             list->setCurrentItem(list->topLevelItem(6));
             QTest::keyClick(list, Qt::Key_Space);
         },
         1, true},
    };
    int n = 0;
    for (const Step& s : steps) {
        s.act();
        int checked = 0;
        for (int i = 0; i < 10; ++i)
            checked += page->IsChecked(i);
        EXPECT_EQ(checked, s.checked) << "step " << n;
        EXPECT_EQ(page->StoreButton()->isEnabled(), s.storeEnabled) << "step " << n;
        ++n;
    }
    EXPECT_TRUE(page->IsChecked(6));
}

TEST(ControllerCheckImages, BoxesOnMagentaWithARedTickOnlyWhenChecked)
{
    const QImage empty = CheckBoxBitmap(false);
    const QImage ticked = CheckBoxBitmap(true);
    ASSERT_EQ(empty.size(), QSize(13, 13));
    ASSERT_EQ(ticked.size(), QSize(13, 13));
    auto redPixels = [](const QImage& im) {
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                n += im.pixelColor(x, y) == QColor(255, 0, 0);
        return n;
    };
    EXPECT_EQ(redPixels(empty), 0);
    EXPECT_GT(redPixels(ticked), 10);
    EXPECT_EQ(empty.pixelColor(6, 6), QColor(Qt::white));
    // Masked: whatever was magenta is transparent.
    const QImage masked = CheckBoxImage(true);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(masked.pixelColor(x, y).alpha() == 0, ticked.pixelColor(x, y) == QColor(255, 0, 255));
}

// ---------------------------------------------------------------------------
// "RS232 Port"

class PortDialog : public ControllerBase {
protected:
    void SetUp() override
    {
        ControllerBase::SetUp();
        qputenv("KORVEL_SERIAL_PORTS", "/tmp/korvel-test-a:/tmp/korvel-test-b");
        link.SetPort(&port);
        link.SetPrompt(&prompt);
        link.SetPortIndex(0);
    }
    VirtualClock clock;
    FakePort port{clock};
    SerialLink link;
    PortPreferences preferences;
};

TEST_F(PortDialog, ListsPortsWithTheirDevicesAndTheSpeeds)
{
    link.SetPortIndex(1);
    link.SetBaudIndex(2);
    OnNextModal([](QWidget* modal) {
        auto* dlg = qobject_cast<CRs232PortDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("RS232 Port"));
        QComboBox* ports = dlg->PortList();
        ASSERT_EQ(ports->count(), 13);
        EXPECT_EQ(ports->itemText(12), QStringLiteral("Network"));
        EXPECT_TRUE(ports->itemText(0).startsWith(QStringLiteral("COM 1")));
        EXPECT_TRUE(ports->itemText(0).contains(QStringLiteral("/tmp/korvel-test-a")));
        EXPECT_TRUE(ports->itemText(1).contains(QStringLiteral("/tmp/korvel-test-b")));
        EXPECT_TRUE(ports->itemText(11).startsWith(QStringLiteral("COM 12")));
        QStringList speeds;
        for (int i = 0; i < dlg->BaudList()->count(); ++i)
            speeds << dlg->BaudList()->itemText(i);
        EXPECT_EQ(speeds, QStringList({"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
        // Preset to the settings.
        EXPECT_EQ(ports->currentIndex(), 1);
        EXPECT_EQ(dlg->BaudList()->currentIndex(), 2);
        EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("deviceText"))->text(), QStringLiteral("/tmp/korvel-test-b"));
        SaveShot(*dlg, "controller_port_dialog.png");
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(ChoosePort(link, preferences, 1));
    // Cancel: settings and port as they were.
    EXPECT_EQ(link.PortIndex(), 1);
    EXPECT_EQ(link.BaudIndex(), 2);
    EXPECT_EQ(link.ConnectionType(), 0);
    EXPECT_TRUE(port.Events().empty());
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(PortDialog, OkOpensTheChosenPortAtTheChosenSpeed)
{
    OnNextModal([](QWidget* modal) {
        auto* dlg = qobject_cast<CRs232PortDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        // Down twice in each list, as a keyboard user picks them.
        dlg->PortList()->setFocus();
        QTest::keyClick(dlg->PortList(), Qt::Key_Down);
        QTest::keyClick(dlg->PortList(), Qt::Key_Down);
        dlg->BaudList()->setFocus();
        QTest::keyClick(dlg->BaudList(), Qt::Key_Down);
        QTest::keyClick(dlg->BaudList(), Qt::Key_Down);
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(ChoosePort(link, preferences, 1));
    EXPECT_EQ(link.PortIndex(), 2);
    EXPECT_EQ(link.BaudIndex(), 6);
    EXPECT_EQ(link.ConnectionType(), 1);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(port.PortIndex(), 2);
    EXPECT_EQ(port.Baud(), 115200);
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(PortDialog, APortThatCannotOpenIsReportedAndDropsTheConnection)
{
    link.SetConnectionType(1);
    port.SetMissingPort(0);
    OnNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_FALSE(ChoosePort(link, preferences, 1));
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Cannot Open this COM port !");
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(link.ConnectionType(), 0);
    EXPECT_FALSE(link.IsOpen());
}

// ---------------------------------------------------------------------------
// The demo of ./run.sh: the settings folder its script writes, the simulated
// unit first in the port list, and the program started as a user starts it
// (no settings file handed in).

class DemoFirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsDir = dir.filePath(QStringLiteral("demo-settings"));
        const std::string script = std::string(KORVEL_TEST_DATA_DIR) + "/../../tools/demo-settings.sh";
        ASSERT_EQ(std::system((script + " '" + settingsDir.toStdString() + "'").c_str()), 0);
        sim = std::make_unique<UnitSimProcess>();
        ASSERT_TRUE(sim->Started()) << sim->Error();
        qputenv("KORVEL_SERIAL_PORTS", QByteArray::fromStdString(sim->Link()));
        qputenv("KORVEL_SETTINGS_DIR", settingsDir.toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("KORVEL_SERIAL_PORTS");
        qunsetenv("KORVEL_SETTINGS_DIR");
    }
    static QDateTime Touched(const QString& path)
    {
        const QFileInfo info(path);
        return info.exists() ? info.lastModified() : QDateTime();
    }

    QTemporaryDir dir;
    QString settingsDir;
    std::unique_ptr<UnitSimProcess> sim;
    RecordingPrompt prompt;
};

TEST_F(DemoFirstRun, FullSizeWindowGoesOnLineAtTheFirstPressAndStoresWithoutSetUp)
{
    const QString userSettings =
        QSettings(QStringLiteral("ZEV Electronics Applications"), QStringLiteral("Korveler")).fileName();
    const QDateTime userSettingsBefore = Touched(userSettings);

    KorvelerAppOptions options;
    options.prompt = &prompt;
    options.showSplash = false;
    auto app = std::make_unique<CKorvelerApp>(options);
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* frame = app->Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_EQ(app->Link().PortIndex(), 0);
    EXPECT_EQ(app->Link().BaudIndex(), kBaud38400);
    const QRect area = frame->screen()->availableGeometry();
    EXPECT_GE(frame->width(), area.width() * 2 / 3);
    EXPECT_GE(frame->height(), area.height() * 2 / 3);
    SaveShot(*frame, "demo_first_run_main.png");

    // Double click on Preset 0, then "On Line" in its sheet.
    bool sheetOpened = false;
    double yellowShare = 0;
    OnNextModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CUnitSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        sheetOpened = true;
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::mouseClick(sheet->onLineButton, Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        EXPECT_TRUE(app->Link().Online());
        const QImage face = sheet->onLineButton->grab().toImage();
        int yellow = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                yellow += face.pixel(x, y) == qRgb(255, 255, 0);
        yellowShare = double(yellow) / (face.width() * face.height());
        SaveShot(*sheet, "demo_first_run_online.png");
        QTest::mouseClick(sheet->okButton, Qt::LeftButton);
    });
    CPearTree* tree = frame->Tree();
    const QRect r = tree->visualItemRect(tree->SlotItem(0));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(r.left() + tree->iconSize().width() + 10, r.center().y()));
    ASSERT_TRUE(sheetOpened);
    EXPECT_TRUE(prompt.Messages().empty()) << prompt.Messages()[0].text;
    EXPECT_GT(yellowShare, 0.3) << "On Line lit yellow (unlit it holds no yellow at all)";
    EXPECT_EQ(app->Link().ConnectionType(), 1) << "Remote is RS232 now";
    EXPECT_EQ(sim->Received("identify").size(), 1u) << "found at the first speed tried";
    EXPECT_EQ(Writes(*sim).size(), 29u) << "the preset went to the unit";

    // Store P3 through the Preset Controller, then recall it.
    OnNextModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CPresetControl*>(modal);
        ASSERT_NE(sheet, nullptr);
        ClickCheck(sheet->StorePage()->List(), 3);
        QTest::mouseClick(sheet->StorePage()->StoreButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        sheet->Tabs()->setCurrentIndex(1);
        QTest::mouseClick(sheet->RecallPage()->Button(3), Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        sheet->accept();
    });
    frame->ActionById(ID_PRESET_CONTROLLER)->trigger();
    // The store's summary, and nothing else.
    EXPECT_THAT(prompt.Texts(), ElementsAre("Stored P3."));
    EXPECT_THAT(SlotsOf(Writes(*sim, "StorePreset")), ElementsAre(3));
    EXPECT_EQ(Writes(*sim, "RecallPreset").size(), 1u);

    frame->close();
    app->ExitInstance();
    app.reset();
    // The demo keeps what it learnt in its own folder, and the user's own
    // settings are as they were.
    QSettings demo(settingsDir + QStringLiteral("/Korveler.ini"), QSettings::IniFormat);
    EXPECT_EQ(demo.value(QStringLiteral("Remote/COM No")).toInt(), 0);
    EXPECT_FALSE(demo.value(QStringLiteral("Options/Window Placement")).toByteArray().isEmpty());
    EXPECT_EQ(Touched(userSettings), userSettingsBefore) << userSettings.toStdString();
}

// Each reason the system gives comes under the message, in words the user
// can act on.
struct PortFailureCase {
    const char* name;
    PortError error;
    const char* reasonWords;
};

class PortDialogFailure : public PortDialog, public testing::WithParamInterface<PortFailureCase> {};

TEST_P(PortDialogFailure, MessageNamesTheReason)
{
    port.SetOpenError(GetParam().error);
    OnNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_FALSE(ChoosePort(link, preferences, 1));
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Cannot Open this COM port !");
    EXPECT_NE(prompt.Messages()[0].detail.find(GetParam().reasonWords), std::string::npos)
        << prompt.Messages()[0].detail;
    EXPECT_EQ(link.ConnectionType(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reasons, PortDialogFailure,
                         testing::Values(PortFailureCase{"NoDevice", PortError::NoDevice, "No such device"},
                                         PortFailureCase{"Busy", PortError::Busy, "in use by another program"},
                                         PortFailureCase{"NoPermission", PortError::NoPermission, "dialout group"},
                                         PortFailureCase{"Settings", PortError::Settings, "line settings"},
                                         PortFailureCase{"Io", PortError::Io, "could not open"}),
                         [](const testing::TestParamInfo<PortFailureCase>& info) {
                             return std::string(info.param.name);
                         });

// The program's own message box: the reason is its informative text, under
// the unchanged message.
TEST_F(PortDialog, MessageBoxShowsTheReasonUnderTheMessage)
{
    CMessageBoxPrompt boxes;
    link.SetPrompt(&boxes);
    port.SetOpenError(PortError::NoPermission);
    QString text;
    QString detail;
    OnNextModal([&](QWidget* modal) {
        OnNextModal([&](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            text = message->text();
            detail = message->informativeText();
            SaveShot(*message, "port_error_box.png");
            QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::keyClick(modal, Qt::Key_Return);
    });
    EXPECT_FALSE(ChoosePort(link, preferences, 1));
    EXPECT_EQ(text, QStringLiteral("Cannot Open this COM port !"));
    EXPECT_TRUE(detail.contains(QStringLiteral("Permission denied"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("dialout"))) << detail.toStdString();
}

// ---------------------------------------------------------------------------
// The network entry of "RS232 Port": a unit behind ser2net, chosen in the
// dialog as a user does, reached by On Line and kept for the next run.

class NetworkPortRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("Korveler.ini"));
        // No COM port leads anywhere: only the network entry reaches the unit.
        qputenv("KORVEL_SERIAL_PORTS", "/tmp/korvel-test-no-such-port");
    }
    void TearDown() override { qunsetenv("KORVEL_SERIAL_PORTS"); }

    std::unique_ptr<CKorvelerApp> StartApp(std::optional<int> replyMarginMs = {})
    {
        KorvelerAppOptions options;
        options.replyMarginMs = replyMarginMs;
        options.prompt = &prompt;
        options.showSplash = false;
        options.settingsFile = settingsFile;
        auto app = std::make_unique<CKorvelerApp>(options);
        EXPECT_TRUE(app->InitInstance({}));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app->Frame()));
        return app;
    }
    static void EndApp(std::unique_ptr<CKorvelerApp>& app)
    {
        // The edits made on line are not the point here: no save question.
        app->Doc().SetModifiedFlag(false);
        app->Frame()->close();
        app->ExitInstance();
        app.reset();
    }

    QTemporaryDir dir;
    QString settingsFile;
    RecordingPrompt prompt;
};

// RFC 2217: ser2net opens the device at 9600; the program asks for 57600
// and finds the unit at 38400 by the speed search, as on a cable. Raw TCP:
// the server's own 38400 holds and every identify goes out at it.
struct NetworkCase {
    const char* name;
    Ser2NetProcess::Accepter accepter;
    int serverBaud;
    const char* scheme;
    std::vector<int> identifySpeeds;
};

class NetworkPortProtocol : public NetworkPortRun, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkPortProtocol, ChosenInTheDialogGoesOnLineAndIsRemembered)
{
    const NetworkCase& c = GetParam();
    const bool raw = c.accepter == Ser2NetProcess::Accepter::Raw;
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess server(sim.Device(), c.accepter, c.serverBaud);
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string url = server.Url(c.scheme);

    auto app = StartApp();
    CMainFrame* frame = app->Frame();
    OnNextModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<CRs232PortDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        CNetworkPortEntry* entry = dlg->NetworkEntry();
        EXPECT_FALSE(entry->HostEdit()->isEnabled()) << "a COM port is chosen at first";
        // The last entry of the port list, then the server's fields.
        dlg->PortList()->setFocus();
        QTest::keyClick(dlg->PortList(), Qt::Key_End);
        ASSERT_EQ(dlg->PortList()->currentIndex(), CRs232PortDlg::kNetworkPosition);
        ASSERT_TRUE(entry->HostEdit()->isEnabled());
        QTest::mouseClick(entry->HostEdit(), Qt::LeftButton);
        QTest::keyClicks(entry->HostEdit(), "127.0.0.1");
        QTest::mouseClick(entry->TcpPortBox(), Qt::LeftButton);
        QTest::keyClick(entry->TcpPortBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(entry->TcpPortBox(), QString::number(server.Port()));
        // Raw first (the speed list goes quiet), then back to RFC 2217.
        entry->ProtocolList()->setFocus();
        QTest::keyClick(entry->ProtocolList(), Qt::Key_Down);
        EXPECT_FALSE(dlg->BaudList()->isEnabled()) << "a raw server sets the speed itself";
        EXPECT_TRUE(dlg->findChild<QLabel*>(QStringLiteral("speedNote"))->isVisible());
        if (!raw) {
            QTest::keyClick(entry->ProtocolList(), Qt::Key_Up);
            EXPECT_TRUE(dlg->BaudList()->isEnabled());
            dlg->BaudList()->setFocus();
            QTest::keyClick(dlg->BaudList(), Qt::Key_Up); // 115200 -> 57600
        }
        EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("deviceText"))->text(), QString::fromStdString(url));
        SaveShot(*dlg, raw ? "port_dialog_network_raw.png" : "port_dialog_network.png");
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    frame->ActionById(ID_REMOTE_RS232)->trigger();
    EXPECT_TRUE(prompt.Messages().empty()) << prompt.Messages()[0].text << ": " << prompt.Messages()[0].detail;
    EXPECT_EQ(app->Link().ConnectionType(), 1);
    EXPECT_EQ(app->Link().NamedPort(), url);

    // On Line in Preset 0's sheet, then a delay typed in: it reaches the unit.
    bool online = false;
    std::size_t writesOnLine = 0;
    std::string liveBefore;
    OnNextModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CUnitSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::mouseClick(sheet->onLineButton, Qt::LeftButton);
        ASSERT_TRUE(WaitForTransfers());
        online = app->Link().Online();
        writesOnLine = sim.Received("write").size();
        liveBefore = sim.State()["live"].dump();
        auto* delay = Child<QLineEdit>(sheet->Page(0), "delayEdit");
        QTest::mouseClick(delay, Qt::LeftButton);
        QTest::keyClick(delay, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(delay, "5");
        QTest::keyClick(delay, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.Received("write").size() > writesOnLine; }, 5000));
        SaveShot(*sheet, "network_sheet_online.png");
        QTest::mouseClick(sheet->okButton, Qt::LeftButton);
    });
    CPearTree* tree = frame->Tree();
    const QRect r = tree->visualItemRect(tree->SlotItem(0));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(r.left() + tree->iconSize().width() + 10, r.center().y()));
    EXPECT_TRUE(online);
    EXPECT_EQ(writesOnLine, 29u) << "the preset went to the unit";
    EXPECT_NE(sim.State()["live"].dump(), liveBefore) << "the live edit reached the unit";
    std::vector<int> speeds;
    for (const json& f : sim.Received("identify"))
        speeds.push_back(f.value("baud", 0));
    EXPECT_EQ(speeds, c.identifySpeeds);
    EXPECT_TRUE(prompt.Messages().empty()) << prompt.Messages()[0].text;
    EndApp(app);

    QSettings kept(settingsFile, QSettings::IniFormat);
    EXPECT_EQ(kept.value(QStringLiteral("Options/Network Port")).toString().toStdString(), url);
    EXPECT_EQ(kept.value(QStringLiteral("Options/Use Network Port")).toInt(), 1);

    // The next run opens the dialog on the same entry.
    app = StartApp();
    EXPECT_EQ(app->Link().NamedPort(), url);
    OnNextModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<CRs232PortDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->PortList()->currentIndex(), CRs232PortDlg::kNetworkPosition);
        EXPECT_EQ(dlg->NetworkEntry()->HostEdit()->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(dlg->NetworkEntry()->TcpPortBox()->value(), server.Port());
        EXPECT_EQ(dlg->NetworkEntry()->ProtocolList()->currentIndex(),
                  raw ? CNetworkPortEntry::kRawTcp : CNetworkPortEntry::kRfc2217);
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    });
    app->Frame()->ActionById(ID_REMOTE_RS232)->trigger();
    EndApp(app);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NetworkPortProtocol,
    ::testing::Values(
        NetworkCase{"Rfc2217", Ser2NetProcess::Accepter::Rfc2217, 9600, "rfc2217", {57600, 115200, 38400}},
        NetworkCase{"Raw", Ser2NetProcess::Accepter::Raw, 38400, "socket", {38400}}),
    [](const ::testing::TestParamInfo<NetworkCase>& info) { return std::string(info.param.name); });

// The reply margin typed into the dialog holds for the link at once and for
// the next run; a network entry without a host is refused with words.
TEST_F(NetworkPortRun, ReplyMarginIsKeptAndAServerWithoutHostIsRefused)
{
    auto app = StartApp();
    OnNextModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<CRs232PortDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        QSpinBox* margin = dlg->NetworkEntry()->ReplyMarginBox();
        EXPECT_EQ(margin->value(), 0);
        QTest::mouseClick(margin, Qt::LeftButton);
        QTest::keyClick(margin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(margin, "350");
        dlg->PortList()->setFocus();
        QTest::keyClick(dlg->PortList(), Qt::Key_End);
        // OK with no host: a message, and the dialog stays.
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        ASSERT_EQ(prompt.Messages().size(), 1u);
        EXPECT_EQ(prompt.Messages()[0].text, "Enter the host name or address of the serial server.");
        // Back to COM 1, then OK: the port cannot open, the margin is kept.
        dlg->PortList()->setFocus();
        QTest::keyClick(dlg->PortList(), Qt::Key_Home);
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    app->Frame()->ActionById(ID_REMOTE_RS232)->trigger();
    EXPECT_EQ(app->Link().ReplyMarginMs(), 350);
    EXPECT_TRUE(app->Link().NamedPort().empty());
    EndApp(app);
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("Options/Reply Margin")).toInt(), 350);

    app = StartApp();
    EXPECT_EQ(app->Link().ReplyMarginMs(), 350);
    EndApp(app);
    // --reply-margin holds for its run and leaves the kept value alone.
    app = StartApp(700);
    EXPECT_EQ(app->Link().ReplyMarginMs(), 700);
    EndApp(app);
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("Options/Reply Margin")).toInt(), 350);
}

} // namespace
