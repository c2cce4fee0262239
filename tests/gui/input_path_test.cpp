// Mouse and keys through Qt's own input path: every event goes to the shown
// top-level window as the window system would deliver it, so Qt itself finds
// the widget under the pointer, gives the focus by policy on a click, passes
// ignored events on to the parents, turns a right press into a context-menu
// event and a second quick click into a double click. One row per behaviour.
#include "app/korveler_view.h"
#include "app/pear_tree.h"
#include "comms/serial_link.h"
#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "document/korveler_doc.h"
#include "document/output_response.h"
#include "base/unit_type.h"
#include "dsp/response.h"
#include "editing/display_options.h"
#include "editing/filter_slope.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/parametric_control.h"
#include "editing/response_graph.h"
#include "editing/unit_sheet.h"
#include "page_children.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Input through the window

QWindow* WindowOf(QWidget* w) { return w->window()->windowHandle(); }
QPoint InWindow(QWidget* w, QPoint p) { return w->mapTo(w->window(), p); }
QPoint Centre(QWidget* w) { return w->rect().center(); }

void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mousePress(WindowOf(w), b, Qt::NoModifier, InWindow(w, p));
}
void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mouseRelease(WindowOf(w), b, Qt::NoModifier, InWindow(w, p));
}
void Click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mouseClick(WindowOf(w), b, Qt::NoModifier, InWindow(w, p));
}
void DoubleClick(QWidget* w, QPoint p)
{
    QTest::mouseDClick(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, p));
}
void MoveTo(QWidget* w, QPoint p) { QTest::mouseMove(WindowOf(w), InWindow(w, p)); }

void ShowActive(QWidget* top)
{
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
}

// Runs `check` once the event loop is idle again inside whatever modal loop
// or popup `action` opened; `check` must close what it finds.
void WhileOpen(const std::function<void()>& action, const std::function<void()>& check, int delayMs = 50)
{
    bool ran = false;
    QTimer::singleShot(delayMs, [&] {
        ran = true;
        check();
    });
    action();
    QTRY_VERIFY(ran);
}

// Right-clicks w at p and hands inMenu the popup menu that opened (nullptr
// when none did); inMenu must close it.
void RightClickMenu(QWidget* w, QPoint p, const std::function<void(QMenu*)>& inMenu)
{
    WhileOpen([&] { Click(w, p, Qt::RightButton); },
              [&] { inMenu(qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
}

QAction* FindAction(QMenu* menu, const QString& objectName, const QString& textStart)
{
    for (QAction* a : menu->actions())
        if (a->objectName() == objectName || a->text().startsWith(textStart))
            return a;
    return nullptr;
}

// A point of the page where no control lies: its background.
QPoint PageBackground(QWidget* page)
{
    for (int y = 2; y < page->height(); y += 3)
        for (int x = 2; x < page->width(); x += 3)
            if (!page->childAt(x, y))
                return QPoint(x, y);
    ADD_FAILURE() << "no background on the page";
    return QPoint(1, 1);
}

void ReplaceText(QLineEdit* edit, const QString& text)
{
    Click(edit, Centre(edit));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// A wheel turn as the platform hands it to the window: the window finds the
// widget under the pointer.
void Wheel(QWidget* w, QPoint p, QPoint angleDelta, Qt::MouseButtons held)
{
    QWindow* window = WindowOf(w);
    const QPointF local = InWindow(w, p);
    QWheelEvent e(local, window->mapToGlobal(local), QPoint(), angleDelta, held, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QGuiApplication::sendEvent(window, &e);
}

// Sees the events of one object before it handles them.
class EventSpy : public QObject {
public:
    EventSpy(QObject* target, std::function<void(QEvent*)> seen) : m_seen(std::move(seen))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent*)> m_seen;
};

QLabel* LabelWithText(QWidget* page, const QString& text)
{
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text() == text)
            return l;
    ADD_FAILURE() << "no label " << text.toStdString();
    return nullptr;
}

// The etched group frame around Output 1's strip: the frame that holds the
// strip's caption.
QFrame* StripFrame(COutputPage* page)
{
    const QPoint caption = LabelWithText(page, QStringLiteral("Output 1"))->geometry().center();
    for (QFrame* f : page->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (f->frameShape() == QFrame::Box && f->geometry().contains(caption))
            return f;
    ADD_FAILURE() << "no strip frame";
    return nullptr;
}

// A sheet on a new document with page 0 shown, for the graph rows.
struct SheetFixture {
    CKorvelerDoc doc;
    SerialLink link; // no port: no unit answers
    DisplayOptions display;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;

    SheetFixture()
    {
        doc.OnNewDocument();
        sheet = CreateUnitSheet(doc, link, display);
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        page = sheet->Page(0);
    }
    // Centre of band b's handle, in page coordinates.
    QPoint Handle(int b) const
    {
        const HandleRect& h = page->Graph().handleRect[b];
        const CGraphArea* area = Child<CGraphArea>(page, "graphArea");
        return area->pos() + area->ClientRect().topLeft() + QPoint(int(h.x + h.width / 2), int(h.y + h.height / 2));
    }
};

// ---------------------------------------------------------------------------
// Rows

// The tree's label editor is open.
bool Renaming(const CPearTree& tree)
{
    for (const QLineEdit* e : tree.findChildren<QLineEdit*>())
        if (e->isVisible())
            return true;
    return false;
}

// 1. A double click on the item that is already selected opens the sheet and
//    nothing else: no rename editor opens behind the sheet or after it.
void TreeDoubleClickOnTheSelectedItemOnlyOpensTheSheet()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    doc.SetModifiedFlag(false);
    CPearTree tree(doc);
    tree.resize(260, 320);
    ASSERT_NO_FATAL_FAILURE(ShowActive(&tree));
    doc.UpdateAllViews(nullptr);
    QTreeWidgetItem* item = tree.SlotItem(0);
    ASSERT_EQ(tree.currentItem(), item);

    const int wait = QApplication::doubleClickInterval();
    int opened = 0;
    bool editorWhileOpen = false;
    tree.SetOpenUnitSheet([&] {
        ++opened;
        // The sheet stays open longer than the double-click time, as a user's does.
        QDialog sheet(&tree);
        QTimer::singleShot(2 * wait, &sheet, [&] {
            editorWhileOpen = Renaming(tree);
            sheet.accept();
        });
        sheet.exec();
    });
    const QRect r = tree.visualItemRect(item);
    DoubleClick(tree.viewport(), QPoint(r.left() + tree.iconSize().width() + 10, r.center().y()));
    QTest::qWait(2 * wait);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(editorWhileOpen);
    EXPECT_FALSE(Renaming(tree));
    EXPECT_FALSE(doc.IsModified());
}

// ...while a single click on the selected item still renames it once the
// double-click time has passed.
void TreeSingleClickOnTheSelectedItemRenamesIt()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    CPearTree tree(doc);
    tree.resize(260, 320);
    ASSERT_NO_FATAL_FAILURE(ShowActive(&tree));
    doc.UpdateAllViews(nullptr);
    QTreeWidgetItem* item = tree.SlotItem(0);
    const QRect r = tree.visualItemRect(item);
    Click(tree.viewport(), QPoint(r.left() + tree.iconSize().width() + 10, r.center().y()));
    QTRY_VERIFY(Renaming(tree));
}

// 2. A click on a fader that does not have the focus only focuses it; the
//    next click beside the thumb steps. (PEQ editor, gain fader, band 0 at
//    0 dB: fader position 150.)
void FaderFirstClickOnlyFocuses()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    CParametricControl dlg(&doc, 0, 0);
    ASSERT_NO_FATAL_FAILURE(ShowActive(&dlg));
    CFaderCtrl* fader = dlg.GainFader();
    Click(dlg.FrequencyEdit(), Centre(dlg.FrequencyEdit()));
    ASSERT_TRUE(dlg.FrequencyEdit()->hasFocus());
    ASSERT_EQ(fader->GetPos(), 150);
    const QPoint below(fader->width() / 2, fader->PosToPixel(150) + 30);

    Click(fader, below);
    EXPECT_TRUE(fader->hasFocus());
    EXPECT_EQ(fader->GetPos(), 150);
    EXPECT_EQ(doc.GetPeqGain(0, 0), 0);

    // Focused now: beside the thumb one press steps 10 towards the press.
    Click(fader, below);
    EXPECT_EQ(fader->GetPos(), 160);
    EXPECT_EQ(doc.GetPeqGain(0, 0), -10);
}

// A disabled fader (an all-pass band has no gain) takes no focus, neither by
// a click nor by Tab.
void DisabledFaderTakesNoFocus()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    doc.SetPeqType(5, 0, 0);
    CParametricControl dlg(&doc, 0, 0);
    ASSERT_NO_FATAL_FAILURE(ShowActive(&dlg));
    CFaderCtrl* fader = dlg.GainFader();
    ASSERT_FALSE(fader->IsFaderEnabled());
    Click(dlg.FrequencyEdit(), Centre(dlg.FrequencyEdit()));
    Click(fader, Centre(fader));
    EXPECT_FALSE(fader->hasFocus());
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(fader->hasFocus()) << "after " << i + 1 << " Tabs";
    }
}

// Enter and Escape on a focused fader stay with the fader: neither the PEQ
// editor nor the unit sheet closes, and Tab still leaves the fader.
void EnterAndEscapeOnAFocusedFaderCloseNothing()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    {
        CParametricControl dlg(&doc, 0, 0);
        ASSERT_NO_FATAL_FAILURE(ShowActive(&dlg));
        CFaderCtrl* fader = dlg.GainFader();
        Click(fader, QPoint(fader->width() / 2, fader->PosToPixel(150)));
        ASSERT_TRUE(fader->hasFocus());
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(fader, key);
            EXPECT_TRUE(dlg.isVisible()) << "PEQ editor, key " << key;
            EXPECT_TRUE(fader->hasFocus()) << "PEQ editor, key " << key;
        }
        QTest::keyClick(fader, Qt::Key_Tab);
        EXPECT_FALSE(fader->hasFocus());
    }
    {
        SerialLink link;
        DisplayOptions display;
        std::unique_ptr<CUnitSheet> sheet = CreateUnitSheet(doc, link, display);
        ASSERT_NO_FATAL_FAILURE(ShowActive(sheet.get()));
        CFaderCtrl* fader = Child<CFaderCtrl>(sheet->Page(0), "fader", 0);
        Click(fader, QPoint(fader->width() / 2, fader->PosToPixel(fader->GetPos())));
        ASSERT_TRUE(fader->hasFocus());
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(fader, key);
            EXPECT_TRUE(sheet->isVisible()) << "unit sheet, key " << key;
        }
    }
}

// 5. The page's edit fields apply their text when the focus moves to another
//    control, not when their own context menu or the page's menu opens; a
//    paste from the field's menu lands in the text as the user sees it.
void PageEditsApplyOnLeavingNotOnMenus()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    SerialLink link;
    DisplayOptions display;
    std::unique_ptr<CUnitSheet> sheet = CreateUnitSheet(doc, link, display);
    ASSERT_NO_FATAL_FAILURE(ShowActive(sheet.get()));
    COutputPage* page = sheet->Page(0);
    QLineEdit* delay = Child<QLineEdit>(page, "delayEdit");
    QLineEdit* gain = Child<QLineEdit>(page, "gainEdit", 0);

    ReplaceText(delay, QStringLiteral("1"));
    QTest::keyClick(delay, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("2.5"));
    bool sawMenu = false;
    RightClickMenu(delay, Centre(delay), [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        sawMenu = true;
        EXPECT_EQ(delay->text(), QStringLiteral("1"));
        EXPECT_EQ(doc.GetDelay(0), 0);
        QAction* paste = FindAction(menu, QStringLiteral("edit-paste"), QStringLiteral("&Paste"));
        ASSERT_NE(paste, nullptr);
        Click(menu, menu->actionGeometry(paste).center());
    });
    ASSERT_TRUE(sawMenu);
    EXPECT_EQ(delay->text(), QStringLiteral("2.5"));
    EXPECT_EQ(doc.GetDelay(0), 0);
    Click(gain, Centre(gain)); // leaving the field applies 2.5 ms: 240 steps of 1/96 ms
    EXPECT_EQ(doc.GetDelay(0), 240);

    const int gainBefore = doc.GetGain(0);
    ReplaceText(gain, QStringLiteral("-6"));
    RightClickMenu(page, PageBackground(page), [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(gain->text(), QStringLiteral("-6"));
        EXPECT_EQ(doc.GetGain(0), gainBefore);
        menu->close();
    });
    Click(delay, Centre(delay)); // -6 dB is index 150 + 60
    EXPECT_EQ(doc.GetGain(0), 210);
}

// The same for the frequency fields of the PEQ and crossover editors:
// typing 500 and opening the field's menu stores nothing; Tab applies it
// (index 216 is 500 Hz, one octave of 36 steps below 1 kHz at 252).
void EditorFieldsApplyOnLeavingNotOnTheirMenu()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const int peqBefore = doc.GetPeqFreq(0, 0);
    const int highPassBefore = doc.GetHighPassFreq(0);
    CParametricControl peq(&doc, 0, 0);
    CFilterSlope crossover(&doc, 0, false);
    struct Field {
        QDialog* dialog;
        QLineEdit* edit;
        std::function<int()> stored;
        int before;
    } fields[] = {
        {&peq, peq.FrequencyEdit(), [&] { return doc.GetPeqFreq(0, 0); }, peqBefore},
        {&crossover, crossover.FrequencyEdit(), [&] { return doc.GetHighPassFreq(0); }, highPassBefore},
    };
    for (Field& f : fields) {
        ASSERT_NO_FATAL_FAILURE(ShowActive(f.dialog));
        ReplaceText(f.edit, QStringLiteral("500"));
        RightClickMenu(f.edit, Centre(f.edit), [&](QMenu* menu) {
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(f.edit->text(), QStringLiteral("500")) << f.dialog->windowTitle().toStdString();
            EXPECT_EQ(f.stored(), f.before) << f.dialog->windowTitle().toStdString();
            menu->close();
        });
        QTest::keyClick(f.edit, Qt::Key_Tab);
        EXPECT_EQ(f.stored(), 216) << f.dialog->windowTitle().toStdString();
        f.dialog->hide();
    }
}

// 7. The report view borrows column 10 of the shared response table and
//    leaves it as the unit sheet's page had it: the red total of Output 1
//    never gains Output 2's curve when the main window repaints behind the
//    sheet.
void ReportRepaintLeavesTheSheetsTotalAlone()
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    // Output 2 gets a response of its own: +12 dB at 1 kHz.
    doc.SetPeqGain(120, 1, 0);
    const DisplayOptions reportDisplay;
    CKorvelerView report(doc, reportDisplay);
    report.resize(900, 1400);
    ASSERT_NO_FATAL_FAILURE(ShowActive(&report));
    SerialLink link;
    DisplayOptions display;
    std::unique_ptr<CUnitSheet> sheet = CreateUnitSheet(doc, link, display);
    ASSERT_NO_FATAL_FAILURE(ShowActive(sheet.get()));
    COutputPage* page = sheet->Page(0);
    report.viewport()->repaint();

    // Drag band 0's handle of Output 1 up by 20 pixels.
    const HandleRect& h = page->Graph().handleRect[0];
    const CGraphArea* area = Child<CGraphArea>(page, "graphArea");
    const QPoint origin = area->pos() + area->ClientRect().topLeft();
    const QPoint at = origin + QPoint(int(h.x + h.width / 2), int(h.y + h.height / 2));
    MoveTo(page, at);
    Press(page, at);
    MoveTo(page, at - QPoint(0, 10));
    MoveTo(page, at - QPoint(0, 20));
    Release(page, at - QPoint(0, 20));
    ASSERT_GT(doc.GetPeqGain(0, 0), 0) << "the drag did not reach the handle";

    // Output 1's whole response, computed on a table of its own.
    ResponseTable alone;
    alone.ComputeOutputTotal(0, OutputParamsOf(doc, 0));
    int wrong = 0;
    for (int i = 0; i < ResponseTable::kPoints; ++i)
        if (std::abs(page->Response().SumOutputResponse(i) - alone.Cell(0, i)) > 0.01f)
            ++wrong;
    EXPECT_EQ(wrong, 0) << "points of the red total that are not Output 1's response";
}

// 3. Moving from a handle onto a label, a group frame or a control resets
//    the hover state and the cursor as leaving the graph does.
void GraphHoverEndsOnDecorationsAndControls()
{
    SheetFixture f;
    COutputPage* page = f.page;
    struct Target {
        const char* name;
        QWidget* widget;
        QPoint at;
    } targets[] = {
        {"label", LabelWithText(page, QStringLiteral("Output 1")), QPoint(3, 3)},
        {"group frame", StripFrame(page), QPoint(2, 60)},
        {"mute button", Child<CStateButton>(page, "muteButton", 0), QPoint(3, 3)},
    };
    for (const Target& t : targets) {
        MoveTo(page, f.Handle(0));
        ASSERT_EQ(page->Graph().hoverCode, 1) << t.name;
        ASSERT_EQ(page->cursor().shape(), Qt::SizeAllCursor) << t.name;
        MoveTo(t.widget, t.at);
        EXPECT_EQ(page->Graph().hoverCode, 0) << t.name;
        EXPECT_EQ(page->cursor().shape(), Qt::ArrowCursor) << t.name;
    }
}

// A click on a label or a frame never grabs or selects a band, even when the
// last move the page saw was over a handle.
void ClickOnDecorationsGrabsNoBand()
{
    SheetFixture f;
    COutputPage* page = f.page;
    const std::pair<const char*, QPoint> targets[] = {
        {"label", page->mapFromGlobal(LabelWithText(page, QStringLiteral("Output 1"))->mapToGlobal(QPoint(3, 3)))},
        {"group frame", page->mapFromGlobal(StripFrame(page)->mapToGlobal(QPoint(2, 60)))},
    };
    for (const auto& [name, at] : targets) {
        MoveTo(page, f.Handle(0));
        ASSERT_EQ(page->Graph().hoverCode, 1) << name;
        Press(page, at);
        EXPECT_EQ(page->Graph().selectedStage, 0) << name;
        EXPECT_LT(page->Graph().hoverCode, kDragOffset) << name;
        Release(page, at);
    }
}

// A horizontal or tilt wheel turn changes no width, while the vertical wheel
// does (one index per notch).
void SidewaysWheelChangesNoWidth()
{
    SheetFixture f;
    COutputPage* page = f.page;
    const int width = f.doc.GetPeqWidth(0, 0);
    const QPoint at = f.Handle(0);
    MoveTo(page, at);
    Press(page, at);
    ASSERT_EQ(page->Graph().hoverCode, 1 + kDragOffset);
    Wheel(page, at, QPoint(120, 0), Qt::LeftButton);
    Wheel(page, at, QPoint(-120, 0), Qt::LeftButton);
    EXPECT_EQ(f.doc.GetPeqWidth(0, 0), width);
    Wheel(page, at, QPoint(0, 120), Qt::LeftButton);
    EXPECT_EQ(f.doc.GetPeqWidth(0, 0), width - 1);
    Release(page, at);
}

// The second press of a double click on a handle starts no second drag: the
// page is no longer dragging when the second release arrives.
void DoubleClickOnAHandleStartsOneDrag()
{
    SheetFixture f;
    COutputPage* page = f.page;
    std::vector<int> hoverAtRelease;
    EventSpy spy(page, [&](QEvent* e) {
        if (e->type() == QEvent::MouseButtonRelease)
            hoverAtRelease.push_back(page->Graph().hoverCode);
    });
    MoveTo(page, f.Handle(0));
    DoubleClick(page, f.Handle(0));
    EXPECT_EQ(hoverAtRelease, (std::vector<int>{1 + kDragOffset, 1}));
}

// 4. The Copy/Paste Channel menu opens for a right click on the page's
//    background and decorations only, not on its buttons, check boxes,
//    lists or the delay track bar.
void ChannelMenuOnlyOnTheBackground()
{
    SheetFixture f;
    COutputPage* page = f.page;
    const struct {
        const char* name;
        QWidget* widget;
        QPoint at;
        bool menu;
    } rows[] = {
        {"background", page, PageBackground(page), true},
        {"label", LabelWithText(page, QStringLiteral("Output 1")), QPoint(3, 3), true},
        {"group frame", StripFrame(page), QPoint(2, 60), true},
        {"graph", Child<CGraphArea>(page, "graphArea"), Centre(Child<CGraphArea>(page, "graphArea")), true},
        {"mute button", Child<CStateButton>(page, "muteButton", 0), QPoint(3, 3), false},
        {"value button", Child<CStateButton>(page, "freqButton", 0), QPoint(3, 3), false},
        {"high-pass button", Child<CStateButton>(page, "highPassButton"), QPoint(3, 3), false},
        {"flat check box", Child<QCheckBox>(page, "flatBox", 0), QPoint(3, 3), false},
        {"show toggle", Child<QToolButton>(page, "showToggle", 0), QPoint(3, 3), false},
        {"level list", Child<QComboBox>(page, "levelList"), QPoint(3, 3), false},
        {"delay track bar", Child<QSlider>(page, "delayTrack"), QPoint(3, 3), false},
    };
    for (const auto& row : rows) {
        bool pageMenu = false;
        RightClickMenu(row.widget, row.at, [&](QMenu* menu) {
            pageMenu = menu && !menu->actions().isEmpty() &&
                       menu->actions().first()->text() == QStringLiteral("Copy Channel 1");
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        EXPECT_EQ(pageMenu, row.menu) << row.name;
    }
}

// 6. Delay track bar: line steps of 1, page steps of 10, Home and End change
//    nothing, each wheel notch is one line step (forward is line up).
void DelayTrackBarSteps()
{
    SheetFixture f;
    COutputPage* page = f.page;
    f.doc.SetDelay(100, 0);
    page->RefreshControls();
    QLineEdit* edit = Child<QLineEdit>(page, "delayEdit");
    QSlider* track = Child<QSlider>(page, "delayTrack");
    // Enter in the delay edit hands the focus to the track bar.
    Click(edit, Centre(edit));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(track->hasFocus());
    const struct {
        Qt::Key key;
        int delay;
    } keys[] = {
        {Qt::Key_Home, 100}, {Qt::Key_End, 100}, {Qt::Key_Right, 101},    {Qt::Key_Left, 100},
        {Qt::Key_Down, 101}, {Qt::Key_Up, 100},  {Qt::Key_PageDown, 110}, {Qt::Key_PageUp, 100},
    };
    for (const auto& k : keys) {
        QTest::keyClick(track, k.key);
        EXPECT_EQ(f.doc.GetDelay(0), k.delay) << "key " << k.key;
    }
    const struct {
        int delta;
        int delay;
    } wheel[] = {{120, 99}, {-120, 100}, {-240, 102}, {60, 102}, {60, 101}};
    for (const auto& w : wheel) {
        Wheel(track, Centre(track), QPoint(0, w.delta), Qt::NoButton);
        EXPECT_EQ(f.doc.GetDelay(0), w.delay) << "wheel " << w.delta;
    }
    EXPECT_EQ(track->value(), 101);
}

// 8. The shaded selected stage is limited at pixel y 500, not first at the
//    curves' -26 dB floor: on a graph 120 pixels high the floor lies at
//    y = 6 + 440 x 90/360 = 116, and a stage at -60 dB shades the rows below
//    it down to the bottom of the image (silver at half opacity on black).
void ShadedStageIsLimitedInPixels()
{
    class NoBands : public IGraphBands {
    public:
        BandValues Band(int) const override { return {}; }
        BandRanges Ranges(int) const override { return {}; }
        void StoreFreqGain(int, int, int) override {}
        void StoreWidth(int, int) override {}
    } bands;
    ResponseTable table;
    table.SetAllStates(ColumnState::Inactive);
    ResponseTable::ColumnCopy deep;
    deep.cells.fill(-60.0f);
    deep.state = ColumnState::Valid;
    table.RestoreColumn(ResponseTable::kColumnHighPass, deep);

    CGraphImages images;
    images.BuildGraphBackground(120, 500);
    CGraphController controller;
    GraphDrawInput input;
    input.selectedStage = 1; // the high-pass, column 0
    input.bandCount = 0;
    ComposeGraph(images, controller, bands, table, input);
    const QByteArray shots = qgetenv("KORVEL_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        images.GraphCanvas.save(QString::fromUtf8(shots) + QStringLiteral("/input_path_short_graph_shade.png"));
    const QColor below = images.GraphCanvas.pixelColor(250, 119);
    EXPECT_GT(below.red(), 60) << "row 119 is not shaded";
    EXPECT_EQ(below.red(), below.green());
    EXPECT_EQ(below.red(), below.blue());
}

struct InputCase {
    const char* name;
    void (*run)();
};

const InputCase kCases[] = {
    {"TreeDoubleClickOnTheSelectedItemOnlyOpensTheSheet", TreeDoubleClickOnTheSelectedItemOnlyOpensTheSheet},
    {"TreeSingleClickOnTheSelectedItemRenamesIt", TreeSingleClickOnTheSelectedItemRenamesIt},
    {"FaderFirstClickOnlyFocuses", FaderFirstClickOnlyFocuses},
    {"DisabledFaderTakesNoFocus", DisabledFaderTakesNoFocus},
    {"EnterAndEscapeOnAFocusedFaderCloseNothing", EnterAndEscapeOnAFocusedFaderCloseNothing},
    {"PageEditsApplyOnLeavingNotOnMenus", PageEditsApplyOnLeavingNotOnMenus},
    {"EditorFieldsApplyOnLeavingNotOnTheirMenu", EditorFieldsApplyOnLeavingNotOnTheirMenu},
    {"ReportRepaintLeavesTheSheetsTotalAlone", ReportRepaintLeavesTheSheetsTotalAlone},
    {"GraphHoverEndsOnDecorationsAndControls", GraphHoverEndsOnDecorationsAndControls},
    {"ClickOnDecorationsGrabsNoBand", ClickOnDecorationsGrabsNoBand},
    {"SidewaysWheelChangesNoWidth", SidewaysWheelChangesNoWidth},
    {"DoubleClickOnAHandleStartsOneDrag", DoubleClickOnAHandleStartsOneDrag},
    {"ChannelMenuOnlyOnTheBackground", ChannelMenuOnlyOnTheBackground},
    {"DelayTrackBarSteps", DelayTrackBarSteps},
    {"ShadedStageIsLimitedInPixels", ShadedStageIsLimitedInPixels},
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputPath : public ::testing::Test, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputPath, Behaves) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Rows, InputPath, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

} // namespace
