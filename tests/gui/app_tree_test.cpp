// The preset tree driven with real mouse and key events: selection,
// reordering by drag, renaming, the copy/paste context menu.
#include "app/pear_tree.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

namespace {

// Fixture for every test here: each test gets a fresh document and a shown CPearTree built on it.
// The tests drive the tree with synthetic mouse and key events and then read the results back from
// both the tree and the document.
class TreeTest : public ::testing::Test {
protected:
    // The modified flag is cleared right after the new document is made, so any test can check
    // whether one action alone marks the document as edited.
    void SetUp() override
    {
        doc.OnNewDocument();
        doc.SetModifiedFlag(false);
        tree = std::make_unique<CPearTree>(doc);
        tree->resize(260, 320);
        tree->show();
        // Waits until the window is exposed, so that item rectangles and positions mapped to
        // global coordinates are valid before any event is sent.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        // Tests that write presetOrder directly call this again, so the tree's slot items are
        // always read back from the document and never edited on their own.
        doc.UpdateAllViews(nullptr);
    }
    void TearDown() override { tree.reset(); }

    QWidget* Viewport() const { return tree->viewport(); }
    QTreeWidgetItem* Root() const { return tree->topLevelItem(0); }
    // A point on the item's label text.
    QPoint LabelPoint(QTreeWidgetItem* item) const
    {
        const QRect r = tree->visualItemRect(item);
        // Steps past the icon width plus 10 px from the left of the item's visual rectangle. The
        // press then lands on the label text rather than on the icon.
        return QPoint(r.left() + tree->iconSize().width() + 10, r.center().y());
    }
    std::array<int, 10> Order() const
    {
        // Copies the int16 slot table into an int array, so it can be compared with
        // DragCase::order and with std::array literals in a single EXPECT_EQ.
        std::array<int, 10> order{};
        for (int s = 0; s < 10; ++s)
            order[s] = doc.presetOrder[s];
        return order;
    }
    void SendMove(const QPoint& pos, Qt::MouseButtons buttons)
    {
        // Mouse moves go through sendEvent rather than QTest. This way the held-button state
        // travels with each move, which a drag needs.
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), Viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &move);
    }
    // Press on `from`, move sideways along its row and then in steps to `to`
    // with the button held, release there.
    void Drag(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // Moves 30 px sideways first so the drag starts while the pointer is still on the pressed
        // row. The four steps then divide (to - aside): for a difference of (-40, 80) they land at
        // (-10, 20), (-20, 40), (-30, 60) and (-40, 80) past aside. The last step is exactly `to`.
        const QPoint aside = from + QPoint(30, 0);
        SendMove(aside, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i)
            SendMove(aside + (to - aside) * i / 4, Qt::LeftButton);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }
    // Right-clicks at pos; `inMenu` runs while the context menu is open (it
    // must close it) and gets nullptr when no menu appeared.
    void RightClick(const QPoint& pos, const std::function<void(QMenu*)>& inMenu)
    {
        bool ran = false;
        // The timer fires inside the modal event loop of the menu if one opens. inMenu therefore
        // sees the open popup, and the lambda's references to locals stay valid because this
        // method does not return before the timer has run.
        QTimer::singleShot(50, [&] {
            ran = true;
            inMenu(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        });
        QTest::mouseClick(Viewport(), Qt::RightButton, Qt::NoModifier, pos);
        // With no menu, mouseClick returns before 50 ms have passed. QTRY_VERIFY keeps processing
        // events until the timer runs, so inMenu still gets called, with nullptr.
        if (!ran) // no menu blocked the click: let the check see that
            QTRY_VERIFY(ran);
    }
    // Clicks the entry whose text matches exactly. If no entry matches, it records a failure and
    // closes the menu so the blocking popup loop in RightClick can end.
    static void ClickAction(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        menu->close();
    }

    CKorvelerDoc doc;
    std::unique_ptr<CPearTree> tree;
};

TEST_F(TreeTest, NewDocumentShowsRootWithTenPresetsAndFirstSelected)
{
    // A new document shows one top-level item with ten children, labelled Preset 0 through Preset
    // 9 in slot order.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0), QStringLiteral("Korvel File"));
    EXPECT_TRUE(Root()->font(0).bold());
    EXPECT_TRUE(Root()->isExpanded());
    ASSERT_EQ(Root()->childCount(), 10);
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(Root()->child(s)->text(0), QStringLiteral("Preset %1").arg(s));
    EXPECT_EQ(tree->currentItem(), Root()->child(0));
}

TEST_F(TreeTest, ClickingASlotMakesItsRecordCurrentThroughTheSlotTable)
{
    // Slot 0 shows record 3 after this reorder, slot 3 shows record 2.
    std::int16_t order[10] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
    // Writing presetOrder by hand skips the tree, so the views are refreshed next.
    std::copy(std::begin(order), std::end(order), doc.presetOrder);
    doc.UpdateAllViews(nullptr);
    // Slot 3 maps to record presetOrder[3] = 2, so record 2 becomes current, not record 3.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, LabelPoint(tree->SlotItem(3)));
    EXPECT_EQ(doc.currentPreset, 2);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, LabelPoint(tree->SlotItem(0)));
    EXPECT_EQ(doc.currentPreset, 3);
    // The root selects no preset.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, LabelPoint(Root()));
    // currentPreset is still 3 from the previous click, which shows the root click left it alone.
    EXPECT_EQ(doc.currentPreset, 3);
}

// One drag scenario. order is the slot table expected after dropping slot `from` onto `onto`,
// starting from the identity table.
struct DragCase {
    const char* name;
    int from; // dragged slot
    int onto; // target slot, -1 for the root
    std::array<int, 10> order;
};

class TreeDragTest : public TreeTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(TreeDragTest, DropPutsTheDraggedSlotRightAfterTheTarget)
{
    const DragCase& c = GetParam();
    // -1 targets the root item, which puts the dragged record first.
    QTreeWidgetItem* target = c.onto < 0 ? Root() : tree->SlotItem(c.onto);
    Drag(LabelPoint(tree->SlotItem(c.from)), LabelPoint(target));
    EXPECT_EQ(Order(), c.order);
    // Even a drop that moves nothing counts as an edit.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(tree->IsDragging());
    // The rebuilt tree shows the new order and keeps the dragged preset current.
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(tree->SlotItem(s)->text(0), QStringLiteral("Preset %1").arg(c.order[s]));
    // The table starts as the identity, so slot c.from holds record c.from, and that record stays
    // current after the move.
    EXPECT_EQ(doc.currentPreset, c.from);
}

// Traced: Down removes 0 and reinserts it after 3. Up removes 5 and puts it after 1. Dropping 3
// onto 2, or 6 onto itself, leaves the table as it was.
INSTANTIATE_TEST_SUITE_P(Cases, TreeDragTest,
                         ::testing::Values(DragCase{"Down", 0, 3, {1, 2, 3, 0, 4, 5, 6, 7, 8, 9}},
                                           DragCase{"Up", 5, 1, {0, 1, 5, 2, 3, 4, 6, 7, 8, 9}},
                                           DragCase{"OntoRoot", 4, -1, {4, 0, 1, 2, 3, 5, 6, 7, 8, 9}},
                                           DragCase{"LastToFirstSlot", 9, 0, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8}},
                                           DragCase{"OntoItemAbove", 3, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                           DragCase{"OntoItself", 6, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeTest, DuringTheDragTheDraggedPresetIsCurrentAndNothingMovesYet)
{
    const QPoint from = LabelPoint(tree->SlotItem(1));
    const QPoint to = LabelPoint(tree->SlotItem(6));
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // After these moves the drag is under way, but the button is still held.
    SendMove(from + QPoint(30, 0), Qt::LeftButton);
    SendMove(to, Qt::LeftButton);
    EXPECT_TRUE(tree->IsDragging());
    EXPECT_EQ(doc.currentPreset, 1);
    // The table only changes on release; hovering over slot 6 moves nothing.
    EXPECT_EQ(Order(), (std::array<int, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(doc.IsModified());
    // Writes an image of the tree mid-drag to a file; no check reads it.
    tree->grab().save(QStringLiteral("/tmp/korveler_tree_drag.png"));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(tree->IsDragging());
}

TEST_F(TreeTest, ReleasingOverEmptySpaceChangesNothing)
{
    const QRect last = tree->visualItemRect(tree->SlotItem(9));
    // 40 px below the last row. The assert guards the premise that nothing is there, which depends
    // on the 320 px height leaving room below the eleven rows.
    const QPoint empty(last.center().x(), last.bottom() + 40);
    ASSERT_EQ(tree->itemAt(empty), nullptr);
    Drag(LabelPoint(tree->SlotItem(2)), empty);
    EXPECT_EQ(Order(), (std::array<int, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(TreeTest, MoveSlotAfterKeepsEveryOtherEntryInOrder)
{
    // Every drag is a permutation: each record stays in the table exactly once.
    for (int a = 1; a <= 10; ++a)
        for (int t = 0; t <= 10; ++t) {
            std::int16_t order[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
            // a is the 1-based dragged record and t the 1-based target (0 for the root), run over
            // all 110 pairs. For example, a = 4 and t = 8 must give {0,1,2,4,5,6,7,3,8,9}.
            CPearTree::MoveSlotAfter(order, a, t);
            const int dragged = a - 1;
            // The dragged record ends right after the target's record (first for the root).
            const int pos = int(std::find(order, order + 10, dragged) - order);
            if (t == 0) {
                EXPECT_EQ(pos, 0);
            } else if (t - 1 != dragged) {
                EXPECT_EQ(order[pos - 1], t - 1) << "a=" << a << " t=" << t;
            }
            std::vector<int> others;
            for (int v : order)
                if (v != dragged)
                    others.push_back(v);
            EXPECT_TRUE(std::is_sorted(others.begin(), others.end())) << "a=" << a << " t=" << t;
        }
}

// Opens the label editor of slot s with F2 and returns its edit field.
QLineEdit* StartRename(CPearTree& tree, int s)
{
    tree.setCurrentItem(tree.SlotItem(s));
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F2);
    // findChild searches all descendants, so it finds the editor even though it sits inside the
    // viewport. It returns nullptr when F2 opened no editor.
    return tree.findChild<QLineEdit*>();
}

TEST_F(TreeTest, RenameStopsAtSixteenCharactersAndStoresThroughTheSlotTable)
{
    std::int16_t order[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Slot 1 now shows record 4 and slot 4 shows record 1, so a name stored under the wrong index
    // would show up.
    std::swap(order[1], order[4]); // slot 1 shows record 4
    std::copy(std::begin(order), std::end(order), doc.presetOrder);
    doc.UpdateAllViews(nullptr);
    QLineEdit* edit = StartRename(*tree, 1);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    // Twenty characters are typed but only the first sixteen are kept.
    EXPECT_EQ(edit->text(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(tree->SlotItem(1)->text(0), QStringLiteral("ABCDEFGHIJKLMNOP"));
    // The name goes to record 4, the record that slot 1 maps to, and record 1 keeps its default.
    EXPECT_EQ(doc.GetName(4), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(doc.GetName(1), "Preset 1");
    EXPECT_TRUE(doc.IsModified());
}

// A unit keeps names of seven-bit characters: the editor takes printable
// ASCII only, so "Sub Cardioid übe" cannot be typed to become "|be" there.
TEST_F(TreeTest, RenameTakesPrintableAsciiOnly)
{
    QLineEdit* edit = StartRename(*tree, 3);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Sub "));
    // The key of a German keyboard, as it comes: a key code and its text.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Udiaeresis, QStringLiteral("\u00FC"), Qt::NoModifier);
    QTest::keyClicks(edit, QStringLiteral("be~"));
    EXPECT_EQ(edit->text(), QStringLiteral("Sub be~"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(tree->SlotItem(3)->text(0), QStringLiteral("Sub be~"));
    EXPECT_EQ(doc.GetName(3), "Sub be~");
}

// Enter on a preset opens its sheet, as a double click does.
TEST_F(TreeTest, EnterOnAPresetOpensItsSheet)
{
    int opened = 0;
    tree->SetOpenUnitSheet([&opened] { ++opened; });
    tree->setCurrentItem(tree->SlotItem(6));
    tree->setFocus();
    QTest::keyClick(tree.get(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    // Record of slot 6; in a new document this is 6.
    EXPECT_EQ(doc.currentPreset, doc.presetOrder[6]);
}

TEST_F(TreeTest, EmptyOrCancelledRenameKeepsTheName)
{
    QLineEdit* edit = StartRename(*tree, 2);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // An empty name committed with Return is rejected, and Escape abandons the typed text. qWait
    // lets the editor close before the name is read.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(doc.GetName(2), "Preset 2");

    edit = StartRename(*tree, 2);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("Bass"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(doc.GetName(2), "Preset 2");
    EXPECT_EQ(tree->SlotItem(2)->text(0), QStringLiteral("Preset 2"));
    // Neither the rejected rename nor the cancelled one counts as an edit.
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(TreeTest, ContextMenuWithEmptyBufferOffersCopyAndGreyedPaste)
{
    std::optional<QStringList> texts;
    bool pasteEnabled = true;
    RightClick(LabelPoint(tree->SlotItem(2)), [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        texts = QStringList();
        for (QAction* a : menu->actions())
            *texts << a->text();
        // The second entry is the paste action, greyed out while nothing has been copied.
        pasteEnabled = menu->actions().value(1)->isEnabled();
        menu->close();
    });
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(*texts, (QStringList{QStringLiteral("Copy Preset 2"), QStringLiteral("Paste Preset")}));
    EXPECT_FALSE(pasteEnabled);
    // The tree remembers which slot was right-clicked, even after the menu has closed.
    EXPECT_EQ(tree->ContextSlot(), 2);
}

TEST_F(TreeTest, RightClickOnRootOrEmptySpaceShowsNoMenu)
{
    const QRect last = tree->visualItemRect(tree->SlotItem(9));
    // Checks both the root row and the empty space below the last row.
    for (const QPoint& pos : {LabelPoint(Root()), QPoint(last.center().x(), last.bottom() + 40)}) {
        bool sawMenu = true;
        RightClick(pos, [&](QMenu* menu) {
            sawMenu = menu != nullptr;
            if (menu)
                menu->close();
        });
        EXPECT_FALSE(sawMenu);
    }
}

TEST_F(TreeTest, CopyAndPasteThroughTheMenuMoveSettingsButNotTheName)
{
    // Give slot 2's record settings of its own.
    doc.SetCurrentPreset(2);
    // Record 2 gets non-default settings and a name, so a paste that copied nothing, or copied the
    // name, would be detected.
    doc.SetGain(200, 0);
    doc.SetDelay(480, 1);
    doc.SetPeqGain(-60, 0, 3);
    doc.SetName(2, "Bass");
    // Cleared again so the next checks show that copying alone does not mark the document as
    // edited.
    doc.SetModifiedFlag(false);
    doc.UpdateAllViews(nullptr);

    RightClick(LabelPoint(tree->SlotItem(2)), [](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        ClickAction(menu, QStringLiteral("Copy Preset 2"));
    });
    EXPECT_TRUE(doc.PresetClipFull());
    EXPECT_FALSE(doc.IsModified());

    RightClick(LabelPoint(tree->SlotItem(7)), [](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        // Once the buffer is full, the paste entry names the target slot rather than reading
        // "Paste Preset".
        ClickAction(menu, QStringLiteral("Paste to Preset 7"));
    });
    EXPECT_TRUE(doc.IsModified());
    for (int ch = 0; ch < kChannelCount; ++ch)
        EXPECT_EQ(doc.GetChannelSettings(7, ch), doc.GetChannelSettings(2, ch)) << "channel " << ch;
    EXPECT_EQ(doc.GetName(7), "Preset 7");
    EXPECT_EQ(tree->SlotItem(7)->text(0), QStringLiteral("Preset 7"));
}

TEST_F(TreeTest, DoubleClickOpensTheUnitSheetOfTheClickedPreset)
{
    int opened = 0;
    int currentWhenOpened = -1;
    tree->SetOpenUnitSheet([&] {
        ++opened;
        // Reads currentPreset at the moment the callback runs, which shows the clicked preset was
        // already current when the sheet opened.
        currentWhenOpened = doc.currentPreset;
    });
    // A double click arrives after the press of its first click.
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, LabelPoint(tree->SlotItem(5)));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, LabelPoint(tree->SlotItem(5)));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, LabelPoint(tree->SlotItem(5)));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(currentWhenOpened, 5);
}

} // namespace
