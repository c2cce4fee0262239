// Mouse and keys through Qt's own input path: every event goes to the shown
// top-level window as the window system would deliver it, so Qt itself finds
// the widget under the pointer, gives the focus by policy on a click, passes
// ignored events on to the parents, turns a right press into a context-menu
// event and a second quick click into a double click. One row per behaviour.
#include "app/pear_tree.h"
#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "document/korveler_doc.h"
#include "document/program_values.h"
#include "editing/output_page.h"
#include "editing/parametric_control.h"
#include "editing/unit_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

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
void DoubleClick(QWidget* w, QPoint p) { QTest::mouseDClick(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, p)); }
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
        std::unique_ptr<CUnitSheet> sheet = CreateUnitSheet(doc);
        ASSERT_NO_FATAL_FAILURE(ShowActive(sheet.get()));
        CFaderCtrl* fader = sheet->Page(0)->fader[0];
        Click(fader, QPoint(fader->width() / 2, fader->PosToPixel(fader->GetPos())));
        ASSERT_TRUE(fader->hasFocus());
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(fader, key);
            EXPECT_TRUE(sheet->isVisible()) << "unit sheet, key " << key;
        }
    }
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
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputPath : public ::testing::TestWithParam<InputCase> {
protected:
    void SetUp() override { ResetProgramWideValues(); }
};

TEST_P(InputPath, Behaves) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Rows, InputPath, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

}  // namespace
