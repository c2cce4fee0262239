// Undo and Redo through the real input path: gestures made with the mouse
// and keys on the shown unit sheet, one undo step each, undone and redone
// with Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y on the sheet window, which shows the
// restored values at once; the main window's Edit menu names the step.
#include "app/edit_gesture_filter.h"
#include "app/korveler_app.h"
#include "app/main_frame.h"
#include "app/pear_tree.h"
#include "base/unit_type.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/unit_link.h"
#include "comms/unit_param_sink.h"
#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "controls/read_only_combo.h"
#include "document/korveler_doc.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/parametric_control.h"
#include "editing/state_button.h"
#include "editing/undo_actions.h"
#include "editing/unit_sheet.h"
#include "page_children.h"
#include "support/recording_prompt.h"
#include "support/unitsim_process.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Events go to the top-level QWindow rather than the widget, so they take the whole input path:
// application event filters, mouse grabs and hit testing.
QWindow* WindowOf(QWidget* w) { return w->window()->windowHandle(); }
// Maps a point in w's coordinates to its top-level window's coordinates, which is what the QWindow
// overloads of QTest expect.
QPoint InWindow(QWidget* w, QPoint p) { return w->mapTo(w->window(), p); }
void Press(QWidget* w, QPoint p) { QTest::mousePress(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, p)); }
void Release(QWidget* w, QPoint p) { QTest::mouseRelease(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, p)); }
void MoveTo(QWidget* w, QPoint p) { QTest::mouseMove(WindowOf(w), InWindow(w, p)); }

// Press at from, steps moves to `to`, release: one drag of many mouse moves.
void Drag(QWidget* w, QPoint from, QPoint to, int steps)
{
    MoveTo(w, from);
    Press(w, from);
    // Each intermediate position is a separate move event, so the code under test sees many small
    // changes inside one press–release gesture.
    for (int i = 1; i <= steps; ++i)
        MoveTo(w, from + (to - from) * i / steps);
    Release(w, to);
}

// Shows a unit sheet on a new document with no unit connected, and installs the gesture filter so
// mouse and key gestures are grouped into undo steps.
class UndoSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the document before any view is built, so every test starts from the same preset
        // and an empty history.
        doc.OnNewDocument();
        // Installed before the sheet exists, so every event the sheet receives has already passed
        // the filter.
        qApp->installEventFilter(&gestures);
        sheet = CreateUnitSheet(doc, link, display);
        sheet->show();
        sheet->activateWindow();
        // The keys below are sent to the sheet window, so the test waits until it really is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        page = sheet->Page(0);
    }
    // Destroys the sheet while the document, link and display options it was built on still exist.
    void TearDown() override { sheet.reset(); }

    // Centre of band b's handle, in page coordinates.
    QPoint Handle(int b) const
    {
        // handleRect is in the graph area's client coordinates. It is shifted by the area's
        // position and client origin, and the centre is truncated to whole pixels.
        const HandleRect& h = page->Graph().handleRect[b];
        const CGraphArea* area = Child<CGraphArea>(page, "graphArea");
        return area->pos() + area->ClientRect().topLeft() + QPoint(int(h.x + h.width / 2), int(h.y + h.height / 2));
    }
    // The key goes to the sheet widget itself, as a shortcut pressed on that window would.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods) { QTest::keyClick(sheet.get(), key, mods); }
    void CtrlZ() { Key(Qt::Key_Z, Qt::ControlModifier); }

    CKorvelerDoc doc;
    // Takes doc by reference, so it must be declared after doc: members are built in declaration
    // order.
    CEditGestureFilter gestures{doc};
    SerialLink link;
    DisplayOptions display;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;
};

TEST_F(UndoSheet, HandleDragIsOneStepAndTheSheetsKeysTakeItBackAndForth)
{
    // Band 3 moved off the other handles at 1 kHz (index 150 is about 100 Hz),
    // as a file would hold it.
    doc.channel[0][0].peq[2].freq = 150;
    page->ShowDocumentValues();
    // The saved bytes of the whole document are the reference for what undo must restore exactly.
    const Bytes before = doc.SaveToBytes();
    const QPoint handleBefore = Handle(2);
    // The gain and frequency button texts of band 3 are joined, so one comparison checks both.
    const QString rowBefore =
        Child<CStateButton>(page, "gainButton", 2)->text() + Child<CStateButton>(page, "freqButton", 2)->text();

    // 25 moves in one press: the history must still hold a single entry.
    Drag(page, Handle(2), Handle(2) + QPoint(60, -40), 25);
    const Bytes after = doc.SaveToBytes();
    ASSERT_NE(after, before) << "the drag did not reach band 3's handle";
    ASSERT_NE(doc.GetPeqGain(0, 2), 0);
    EXPECT_EQ(doc.History().Size(), 1u) << "one drag, one step";
    // The action text carries the menu's mnemonic ampersand, unlike the history's own UndoText.
    EXPECT_EQ(sheet->undoActions->UndoAction()->text(), QStringLiteral("&Undo Move PEQ 3"));
    const QPoint handleAfter = Handle(2);
    const QString rowAfter =
        Child<CStateButton>(page, "gainButton", 2)->text() + Child<CStateButton>(page, "freqButton", 2)->text();

    CtrlZ();
    EXPECT_EQ(doc.SaveToBytes(), before);
    // The starting state was unmodified, so undoing back to it must clear the modified flag too.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(Handle(2), handleBefore) << "the graph shows the restored band at once";
    EXPECT_EQ(Child<CStateButton>(page, "gainButton", 2)->text() + Child<CStateButton>(page, "freqButton", 2)->text(),
              rowBefore);
    EXPECT_EQ(sheet->undoActions->RedoAction()->text(), QStringLiteral("&Redo Move PEQ 3"));
    // Saves a screenshot of the sheet after undo, for inspection. No assertion depends on it.
    sheet->grab().save(QStringLiteral("/tmp/editing_undo_sheet.png"));

    // Ctrl+Shift+Z is one of the two redo shortcuts. Ctrl+Y is checked below.
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(doc.SaveToBytes(), after);
    EXPECT_EQ(Handle(2), handleAfter);
    EXPECT_EQ(Child<CStateButton>(page, "gainButton", 2)->text() + Child<CStateButton>(page, "freqButton", 2)->text(),
              rowAfter);
    EXPECT_TRUE(doc.IsModified());

    // Undo again and then redo with Ctrl+Y, so both redo keys are shown to reach the same state.
    CtrlZ();
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc.SaveToBytes(), after);
}

TEST_F(UndoSheet, FaderDragIsOneStepEvenWithTheFaderFocused)
{
    // Index 1 is the second output's fader, which is why the step is named Output 2.
    CFaderCtrl* fader = Child<CFaderCtrl>(page, "fader", 1);
    const Bytes before = doc.SaveToBytes();
    const QString shownBefore = Child<CFocusEdit>(page, "gainEdit", 1)->text();
    const int posBefore = fader->GetPos();
    // The first click only gives the fader the focus; the drag then takes the thumb.
    const QPoint thumb(fader->width() / 2, fader->PosToPixel(fader->GetPos()));
    Press(fader, thumb);
    Release(fader, thumb);
    ASSERT_TRUE(fader->hasFocus());
    Drag(fader, thumb, thumb + QPoint(0, 50), 20);
    ASSERT_NE(doc.GetGain(1), 150) << "the drag did not move the fader";
    EXPECT_EQ(doc.History().Size(), 1u);
    EXPECT_EQ(doc.History().UndoText(), "Undo Output 2 Gain");
    const QString shownAfter = Child<CFocusEdit>(page, "gainEdit", 1)->text();

    // The focused fader takes every key but Tab; Ctrl+Z still reaches the sheet.
    QTest::keyClick(fader, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_EQ(Child<CFocusEdit>(page, "gainEdit", 1)->text(), shownBefore);
    EXPECT_EQ(fader->GetPos(), posBefore) << "the fader shows 0 dB again";
    QTest::keyClick(fader, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Child<CFocusEdit>(page, "gainEdit", 1)->text(), shownAfter);
}

TEST_F(UndoSheet, TypedGainAndTrackBarDragAreOneStepEach)
{
    const Bytes start = doc.SaveToBytes();
    // Typing into the gain field applies once, on Enter.
    CFocusEdit* edit = Child<CFocusEdit>(page, "gainEdit", 0);
    // A real click puts the caret in the field. Ctrl+A then selects the old text, so the typed
    // value replaces it.
    QTest::mouseClick(WindowOf(edit), Qt::LeftButton, Qt::NoModifier, InWindow(edit, edit->rect().center()));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("-6.5"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The typed -6.5 is stored as 215. Until Enter the field holds text only.
    ASSERT_EQ(doc.GetGain(0), 215);
    const Bytes typed = doc.SaveToBytes();

    // The delay track bar's handle dragged along the groove.
    QSlider* track = Child<QSlider>(page, "delayTrack");
    // Builds the style option by hand to ask the slider's style where its handle is drawn.
    // Orientation is set to horizontal, matching the horizontal drag below.
    QStyleOptionSlider opt;
    opt.initFrom(track);
    opt.orientation = Qt::Horizontal;
    opt.minimum = track->minimum();
    opt.maximum = track->maximum();
    opt.sliderPosition = opt.sliderValue = track->value();
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QPoint grip =
        track->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, track).center();
    // Drags a third of the bar's width to the right, starting on the handle so the slider takes
    // the drag.
    Drag(track, grip, grip + QPoint(track->width() / 3, 0), 15);
    ASSERT_GT(doc.GetDelay(0), 0) << "the drag did not take the track bar's handle";
    EXPECT_EQ(doc.History().Size(), 2u) << "the typed gain and the drag";
    EXPECT_EQ(doc.History().UndoText(), "Undo Output 1 Delay");

    // The two steps undo in reverse order: first the delay, back to the state after typing, then
    // the gain.
    CtrlZ();
    EXPECT_EQ(doc.SaveToBytes(), typed);
    EXPECT_EQ(track->value(), 0);
    CtrlZ();
    EXPECT_EQ(doc.SaveToBytes(), start);
    // The field must no longer show the typed value once the gain step is undone.
    EXPECT_EQ(edit->text().toStdString().find("-6.5"), std::string::npos);
}

// The band editor's type list on a flat band: the new type and the width,
// frequency and gain fitted to it come back in one step.
TEST_F(UndoSheet, TypeChangeOfAFlatBandIsOneStep)
{
    // Three setter calls on band index 4, which the UI names PEQ 5.
    doc.SetPeqFreq(48, 0, 4); // 19.7 Hz and -30 dB: legal for a PEQ only
    doc.SetPeqGain(-300, 0, 4);
    doc.SetPeqBypass(1, 0, 4);
    // Closing the gesture keeps the setup calls out of the type change's step. Clearing the flag
    // then makes this the saved state that undo must return to.
    doc.History().CloseGesture();
    doc.SetModifiedFlag(false);
    const Bytes before = doc.SaveToBytes();
    // The count may already include the setup steps, so the expected size is counted from here.
    const std::size_t entries = doc.History().Size();

    // The band editor is its own window, parented to the sheet, and writes straight to the
    // document.
    CParametricControl editor(&doc, 0, 4, sheet.get());
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.TypeList()->setFocus();
    // Down moves the type list to the next entry, type 1. The gain is then fitted from -300 to
    // -150 and the width becomes 90, all in the one step checked below.
    QTest::keyClick(editor.TypeList(), Qt::Key_Down); // "Low Shelf": -15 dB at most, Q about 0.71
    ASSERT_EQ(doc.GetPeqType(0, 4), 1);
    ASSERT_EQ(doc.GetPeqGain(0, 4), -150);
    ASSERT_EQ(doc.GetPeqWidth(0, 4), 90);
    EXPECT_EQ(doc.History().Size(), entries + 1);
    EXPECT_EQ(doc.History().UndoText(), "Undo PEQ 5 Type");
    editor.close();

    // The editor has closed. The sheet is made active again so Ctrl+Z reaches it.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    CtrlZ();
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(UndoSheet, CaptionFollowsAStepOverARename)
{
    ASSERT_EQ(sheet->windowTitle(), QStringLiteral("Settings for Preset 1 : Preset 0"));
    doc.SetName(-1, "Sub bass"); // as the tree does before the sheet opens
    doc.History().CloseGesture();
    doc.SetGain(200, 0);
    // The first undo takes back only the gain, yet the caption must then show the name set before
    // it. So the caption is refreshed on any undo step.
    CtrlZ();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Settings for Preset 1 : Sub bass"));
    // The second undo takes back the rename itself.
    CtrlZ();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Settings for Preset 1 : Preset 0"));
}

// ---- on line: the unit follows undo ----

// The real serial link against korvel-unitsim (replies paced at the wire
// speed), the link installed as the document's sink as the program does.
class UndoLive : public UndoSheet {
protected:
    // Starts the simulator and connects the link before the base SetUp builds the sheet, so the
    // sheet opens with the link already online.
    void SetUp() override
    {
        sim = std::make_unique<UnitSimProcess>(std::vector<std::string>{"--pace"});
        // Error() gives the simulator process's own failure text.
        ASSERT_TRUE(sim->Started()) << sim->Error();
        doc.SetPrompt(&prompt);
        link.SetPort(&port);
        link.SetPrompt(&prompt);
        link.SetConnectionType(1);
        link.SetPortIndex(0);
        link.SetBaudIndex(4); // 38400, the simulator's speed
        // Points the serial port at the simulator's device instead of a real port.
        port.SetDeviceOverride(sim->Link());
        ConnectUnit(link);
        ASSERT_TRUE(link.Online());
        // From here every document setter call is sent to the unit through the link.
        doc.SetParamSink(&unitSink);
        UndoSheet::SetUp();
    }
    // The sheet goes first. The sink is detached before the link goes offline, so teardown sends
    // nothing.
    void TearDown() override
    {
        UndoSheet::TearDown();
        doc.SetParamSink(nullptr);
        link.SetOnline(false);
        link.ClosePort();
    }
    // Frames the unit has applied so far (-1 before its first state dump).
    int Applied() const
    {
        const nlohmann::json state = sim->State();
        // Returns -1 if the simulator has not produced a JSON object yet.
        return state.is_object() ? state.value("appliedFrames", -1) : -1;
    }
    // Waits until the unit has applied `frames` frames in all.
    bool WaitApplied(int frames)
    {
        // Polls every 20 ms, up to 250 times (about 5 s), while still running the event loop so
        // replies can arrive.
        for (int i = 0; i < 250 && Applied() < frames; ++i)
            QTest::qWait(20);
        return Applied() >= frames;
    }

    RecordingPrompt prompt;
    QtSerialPort port;
    // Built from the base class's link, which already exists: base members are built before
    // derived ones.
    CUnitParamSink unitSink{link};
    std::unique_ptr<UnitSimProcess> sim;
};

TEST_F(UndoLive, UndoOfADragPutsTheUnitBackWithTheBandsGroupOnly)
{
    // Band 3 of Output 1 off the other handles, and the unit given the whole
    // preset first, so its state is the screen's.
    doc.channel[0][0].peq[2].freq = 150;
    page->ShowDocumentValues();
    // Clicking the on-line button sends the whole preset. The test treats the first 29 writes as
    // that transfer.
    QTest::mouseClick(WindowOf(sheet->onLineButton), Qt::LeftButton, Qt::NoModifier,
                      InWindow(sheet->onLineButton, sheet->onLineButton->rect().center()));
    ASSERT_TRUE(WaitApplied(29)) << "the whole preset did not reach the unit";
    const nlohmann::json before = sim->State();

    Drag(page, Handle(2), Handle(2) + QPoint(50, -30), 10);
    ASSERT_NE(doc.GetPeqGain(0, 2), 0);
    // Write frames received, counting the 29 of the full preset.
    const std::size_t writesAfterDrag = sim->Received("write").size();
    ASSERT_GT(writesAfterDrag, 29u) << "the drag went to the unit as it was made";
    const auto dragWrites = sim->Received("write");
    // Every write after the full preset must be band 3's group alone, with no other parameter.
    for (std::size_t i = 29; i < dragWrites.size(); ++i) {
        EXPECT_EQ(dragWrites[i].value("what", ""), "PeqBandGroup") << "frame " << i;
        // The band number in the frame is 1-based: document index 2 is sent as 3.
        EXPECT_EQ(dragWrites[i].value("band", 0), 3) << "frame " << i;
    }
    ASSERT_TRUE(WaitApplied(int(writesAfterDrag)));
    // The unit's live settings changed as the drag went on.
    EXPECT_NE(sim->State()["live"], before["live"]);

    CtrlZ();
    // Undo must send exactly one more frame and the unit must apply it.
    ASSERT_TRUE(WaitApplied(int(writesAfterDrag) + 1));
    const nlohmann::json after = sim->State();
    EXPECT_EQ(after["live"], before["live"]) << "the unit's settings are back";
    EXPECT_EQ(after["response"], before["response"]) << "and so is its realised response";
    const auto writes = sim->Received("write");
    // The undo step is sent as one group for one band, not as the whole preset.
    ASSERT_EQ(writes.size(), writesAfterDrag + 1) << "one group for one band";
    EXPECT_EQ(writes.back().value("what", ""), "PeqBandGroup");
    EXPECT_EQ(writes.back().value("output", 0), 1);
    EXPECT_EQ(writes.back().value("band", 0), 3);

    // Redo sends the same group with the dragged values; off line nothing goes.
    Key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(WaitApplied(int(writesAfterDrag) + 2));
    EXPECT_EQ(sim->Received("write").back().value("band", 0), 3);
    // Offline, undo still changes the document but must send nothing. The 100 ms wait gives any
    // stray write time to show up.
    link.SetOnline(false);
    CtrlZ();
    QTest::qWait(100);
    EXPECT_EQ(sim->Received("write").size(), writesAfterDrag + 2);
    // Being offline must not bring up any message through the prompt.
    EXPECT_TRUE(prompt.Messages().empty());
}

// ---- the main window ----

class UndoMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        KorvelerAppOptions options;
        // The settings file is in a temporary directory, so the test never reads or writes the
        // user's settings.
        options.settingsFile = dir.filePath(QStringLiteral("korveler.ini"));
        options.prompt = &prompt;
        options.showSplash = false;
        app = std::make_unique<CKorvelerApp>(options);
        ASSERT_TRUE(app->InitInstance({}));
        // Waits until the main frame is exposed and then active, so the keys and clicks below
        // reach it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->Frame()));
        app->Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->Frame()));
    }
    void TearDown() override
    {
        // Clears the modified flag before closing, so the frame closes with no unsaved changes
        // pending.
        if (app && app->Frame()) {
            app->Doc().SetModifiedFlag(false);
            app->Frame()->close();
        }
        app.reset();
    }
    // Looks up the frame's action by its command id.
    QAction* Action(int id) const { return app->Frame()->ActionById(id); }

    QTemporaryDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<CKorvelerApp> app;
};

TEST_F(UndoMainWindow, EditMenuNamesTheStepAndCtrlZUndoesATreeReorder)
{
    CKorvelerDoc& doc = app->Doc();
    EXPECT_FALSE(Action(ID_EDIT_UNDO)->isEnabled()) << "nothing to undo yet";
    EXPECT_FALSE(Action(ID_EDIT_REDO)->isEnabled());
    const Bytes before = doc.SaveToBytes();

    // A drag in the tree: slot 0 dropped after slot 3.
    CPearTree* tree = app->Frame()->Tree();
    // A point 20 px to the right of the icon, at the row's vertical centre, lands on the item's
    // text rather than its icon or the branch indicator.
    auto label = [tree](int slot) {
        const QRect r = tree->visualItemRect(tree->SlotItem(slot));
        return QPoint(r.left() + tree->iconSize().width() + 20, r.center().y());
    };
    QWidget* vp = tree->viewport();
    // Drags slot 0's row onto slot 3's in the viewport, where the tree takes mouse input.
    Drag(vp, label(0), label(3), 8);
    // After the drop, position 3 of the order holds preset 0.
    ASSERT_EQ(doc.presetOrder[3], 0) << "the drop did not reorder";
    EXPECT_EQ(Action(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo Move Preset 0"));
    EXPECT_TRUE(Action(ID_EDIT_UNDO)->isEnabled());

    QTest::keyClick(app->Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_FALSE(doc.IsModified());
    // Slot 0's label must show Preset 0 again at once after the undo.
    EXPECT_EQ(tree->SlotItem(0)->text(0).toStdString().find("Preset 0") != std::string::npos, true);
    EXPECT_EQ(Action(ID_EDIT_REDO)->text(), QStringLiteral("&Redo Move Preset 0"));
    QTest::keyClick(app->Frame(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc.presetOrder[3], 0);
}

TEST_F(UndoMainWindow, RenameAndPasteFromTheTreeComeBackWithCtrlZ)
{
    CKorvelerDoc& doc = app->Doc();
    CPearTree* tree = app->Frame()->Tree();
    // Preset 2 gets a non-default gain and PEQ gain, so a copy of it is distinguishable.
    // CloseGesture and the cleared flag make this the saved state.
    doc.SetCurrentPreset(2);
    doc.SetGain(200, 0);
    doc.SetPeqGain(-60, 0, 3);
    doc.History().CloseGesture();
    doc.SetModifiedFlag(false);
    doc.UpdateAllViews(nullptr);
    const Bytes start = doc.SaveToBytes();

    // F2 on slot 5, a new name, Enter.
    tree->setCurrentItem(tree->SlotItem(5));
    tree->setFocus();
    // F2 opens the tree's inline editor, which is the QLineEdit found as a child of the tree.
    QTest::keyClick(tree, Qt::Key_F2);
    QLineEdit* edit = tree->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Stage left"));
    QTest::keyClick(edit, Qt::Key_Return);
    // QTRY_COMPARE keeps the event loop running until the rename has reached the tree item.
    QTRY_COMPARE(tree->SlotItem(5)->text(0), QStringLiteral("Stage left"));
    const Bytes renamed = doc.SaveToBytes();

    // Copy slot 2, paste onto slot 7 through the context menu.
    auto label = [tree](int slot) {
        const QRect r = tree->visualItemRect(tree->SlotItem(slot));
        return QPoint(r.left() + tree->iconSize().width() + 20, r.center().y());
    };
    // Each pass right-clicks a slot and picks one context-menu entry: first Copy on slot 2, then
    // Paste on slot 7.
    for (const auto& [slot, text] :
         {std::pair{2, QStringLiteral("Copy Preset 2")}, std::pair{7, QStringLiteral("Paste to Preset 7")}}) {
        bool chosen = false;
        // Scheduled before the click because the context menu may run its own event loop. The
        // timer then fires while the menu is open. text is captured by value, since the loop
        // variable does not outlive the pass.
        QTimer::singleShot(50, [&, text = text] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (a->text() == text) {
                        menu->setActiveAction(a);
                        QTest::keyClick(menu, Qt::Key_Return);
                        chosen = true;
                    }
                // If no entry matched, the menu is closed so the test fails at QTRY_VERIFY instead
                // of hanging.
                if (!chosen)
                    menu->close();
            }
        });
        QTest::mouseClick(WindowOf(tree->viewport()), Qt::RightButton, Qt::NoModifier,
                          InWindow(tree->viewport(), label(slot)));
        QTRY_VERIFY(chosen);
    }
    // Preset 7's channel settings now equal preset 2's.
    ASSERT_EQ(doc.GetChannelSettings(7, 0), doc.GetChannelSettings(2, 0));
    EXPECT_EQ(Action(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo Paste to Preset 7"));

    app->Frame()->activateWindow();
    // The first undo takes back only the paste, leaving the rename. The second returns to the
    // saved start.
    QTest::keyClick(app->Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.SaveToBytes(), renamed);
    EXPECT_EQ(Action(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo Rename Preset 5"));
    QTest::keyClick(app->Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.SaveToBytes(), start);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(tree->SlotItem(5)->text(0), QStringLiteral("Preset 5")) << "the tree shows the old name at once";
}

// The sheet opened from the tree, modal over the main window: its keys undo
// in the sheet, not in the window behind, and the window's menu follows.
TEST_F(UndoMainWindow, SheetOverTheMainWindowTakesTheKeys)
{
    CKorvelerDoc& doc = app->Doc();
    CPearTree* tree = app->Frame()->Tree();
    const Bytes before = doc.SaveToBytes();
    bool checked = false;
    // Scheduled before the double-click, which opens the sheet modally. The lambda runs inside the
    // modal loop and drives the sheet. If no modal sheet is found it returns, checked stays false,
    // and the assertion below fails.
    QTimer::singleShot(200, [&] {
        auto* sheet = qobject_cast<CUnitSheet*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        checked = true;
        COutputPage* page = sheet->Page(0);
        CFaderCtrl* fader = Child<CFaderCtrl>(page, "fader", 0);
        const QPoint thumb(fader->width() / 2, fader->PosToPixel(fader->GetPos()));
        // The first click gives the fader focus. The drag that follows moves it.
        Press(fader, thumb);
        Release(fader, thumb);
        Drag(fader, thumb, thumb + QPoint(0, 40), 10);
        EXPECT_NE(doc.GetGain(0), 150) << "the drag did not move the fader";
        const QString moved = Child<CFocusEdit>(page, "gainEdit", 0)->text();
        // Ctrl+Z sent to the modal sheet must undo there, back to the stored 150, and redraw the
        // field.
        QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(doc.GetGain(0), 150);
        EXPECT_NE(Child<CFocusEdit>(page, "gainEdit", 0)->text(), moved);
        QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Child<CFocusEdit>(page, "gainEdit", 0)->text(), moved);
        // Accepting ends the modal loop, so the double-click call returns.
        sheet->accept();
    });
    const QRect r = tree->visualItemRect(tree->SlotItem(0));
    const QPoint label(r.left() + tree->iconSize().width() + 20, r.center().y());
    QTest::mouseDClick(WindowOf(tree->viewport()), Qt::LeftButton, Qt::NoModifier, InWindow(tree->viewport(), label));
    ASSERT_TRUE(checked) << "no unit sheet opened";
    EXPECT_NE(doc.SaveToBytes(), before);
    // After the sheet is gone, the main window's menu names the step the sheet made.
    EXPECT_EQ(Action(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo Output 1 Gain"));
    // The window behind is active again once the sheet has gone.
    app->Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->Frame()));
    QTest::keyClick(app->Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.SaveToBytes(), before);
}

TEST_F(UndoMainWindow, EditMenuShowsTheDraggedBand)
{
    CKorvelerDoc& doc = app->Doc();
    // Twelve setter calls with no CloseGesture between them, frequency 254 to 276 and gain 10 to
    // 120. The single undo below must take all of them back, so they form one step.
    for (int step = 1; step <= 12; ++step)
        doc.SetPeqFreqGain(252 + 2 * step, 10 * step, 0, 2);
    QMenu* edit = nullptr;
    // Finds the Edit menu by its visible title. Undo and Redo must be its first two entries.
    for (QAction* a : app->Frame()->menuBar()->actions())
        if (a->text() == QStringLiteral("&Edit"))
            edit = a->menu();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->actions().value(0), Action(ID_EDIT_UNDO));
    ASSERT_EQ(edit->actions().value(1), Action(ID_EDIT_REDO));
    EXPECT_EQ(Action(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo Move PEQ 3"));

    // The menu as the user sees it, opened from the menu bar.
    QImage shot;
    // Grabs the menu while it is open from the menu bar, then closes it. QTRY_VERIFY keeps the
    // loop running until the timer has fired.
    QTimer::singleShot(100, [&] {
        shot = edit->grab().toImage();
        edit->close();
    });
    QMenuBar* bar = app->Frame()->menuBar();
    const QRect editRect = bar->actionGeometry(edit->menuAction());
    QTest::mouseClick(WindowOf(bar), Qt::LeftButton, Qt::NoModifier, InWindow(bar, editRect.center()));
    QTRY_VERIFY(!shot.isNull());
    shot.save(QStringLiteral("/tmp/editing_undo_edit_menu.png"));

    // Undo from the menu item itself, then Save point logic on the flag.
    Action(ID_EDIT_UNDO)->trigger();
    EXPECT_EQ(doc.GetPeqGain(0, 2), 0);
    EXPECT_FALSE(doc.IsModified());
    // With nothing left to undo, the text falls back to plain Undo and the action is disabled.
    EXPECT_EQ(Action(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo"));
    EXPECT_FALSE(Action(ID_EDIT_UNDO)->isEnabled());
}

TEST_F(UndoMainWindow, UnitTypeSwitchClearsTheHistory)
{
    CKorvelerDoc& doc = app->Doc();
    doc.SetGain(100, 0);
    ASSERT_TRUE(doc.History().CanUndo());
    // The answer is queued before the switch, so the switch's confirmation is accepted.
    prompt.Answer(MsgAnswer::Ok);
    app->OnUnitTypePicked(1);
    EXPECT_FALSE(doc.History().CanUndo());
    EXPECT_FALSE(Action(ID_EDIT_UNDO)->isEnabled());
    // The history is cleared, but the document stays modified.
    EXPECT_TRUE(doc.IsModified());
}

} // namespace
