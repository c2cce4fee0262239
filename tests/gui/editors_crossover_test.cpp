// The crossover editor: slope list order and drawing, ranges narrowed by the
// other stage, scroll and typed frequencies, stage switching. Every change
// must reach the document through its setters (seen by a recording sink).
#include "controls/dialog_units.h"
#include "controls/focus_edit.h"
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "base/unit_type.h"
#include "dsp/scales.h"
#include "editing/filter_slope.h"
#include "editing/slope_list_box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One call the sink received: the group and its two arguments.
struct SentGroup {
    ParamGroup group;
    int a;
    int b;
};

// Records each group the document sends, in order, without sending anything.
class RecordingSink final : public IParamSink {
public:
    void SendParamGroup(CKorvelerDoc&, ParamGroup group, int a, int b) override { sent.push_back({group, a, b}); }
    int Count(ParamGroup group) const
    {
        int n = 0;
        // Each match adds 1, since a bool converts to 0 or 1.
        for (const SentGroup& s : sent)
            n += s.group == group;
        return n;
    }
    std::vector<SentGroup> sent;
};

class CrossoverEditorTest : public ::testing::Test {
protected:
    // The sink is attached before the setup setters, and the setter calls' sends are then cleared.
    // Only what the dialog sends is counted.
    void SetUp() override
    {
        doc.SetParamSink(&sink);
        // Output 1 of a new document: high-pass 85, low-pass 277 (about 1.6 kHz).
        doc.SetHighPassFreq(85, 0);
        doc.SetLowPassFreq(277, 0);
        sink.sent.clear();
    }
    void TearDown() override { doc.SetParamSink(nullptr); }

    void Open(bool lowPass)
    {
        // Replaces any earlier dialog. The dialog edits output index 0, starting on the low-pass
        // stage if lowPass is true, otherwise on the high-pass stage.
        dlg = std::make_unique<CFilterSlope>(&doc, 0, lowPass);
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    // Types text into the frequency field and leaves it with Tab.
    void TypeFrequency(const QString& text)
    {
        CFocusEdit* edit = dlg->FrequencyEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Leaving the field with Tab is what applies the typed text. The assertion makes sure
        // focus really moved.
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_FALSE(edit->hasFocus());
    }

    CKorvelerDoc doc;
    RecordingSink sink;
    std::unique_ptr<CFilterSlope> dlg;
};

TEST_F(CrossoverEditorTest, ListsTheNineCrossoverSlopesInTheirOrder)
{
    Open(false);
    CSlopeListBox* list = dlg->SlopeList();
    const char* expectedText[] = {"6dB 1st Order",   "12dB Bessel",      "12dB Butterworth",
                                  "12dB Link/Riley", "18dB Bessel",      "18dB Butterworth",
                                  "24dB Bessel",     "24dB Butterworth", "24dB Link/Riley"};
    // The stored slope code held by each row, in display order. For example, row 0 holds code 7
    // and row 3 holds code 8.
    const int expectedType[] = {7, 0, 1, 8, 2, 3, 4, 5, 6};
    ASSERT_EQ(list->count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(list->item(i)->text().toStdString(), expectedText[i]);
        ASSERT_NE(list->GetItemRecord(i), nullptr);
        EXPECT_EQ(list->GetItemRecord(i)->userData, expectedType[i]);
    }
    // The stored slope (24 dB Linkwitz-Riley) is selected, shown by red text only.
    EXPECT_EQ(list->GetItemRecord(-1)->userData, 6);
    const QRect row = list->visualItemRect(list->item(8));
    const QImage shot = list->viewport()->grab().toImage();
    bool red = false;
    // Scans row 8's rectangle for pure red text pixels.
    for (int x = row.left(); x < row.right(); ++x)
        for (int y = row.top(); y < row.bottom(); ++y)
            red = red || shot.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red);
    // A pixel near the row's top-right corner still has the base colour, so the selection is not
    // drawn as a filled highlight.
    EXPECT_EQ(shot.pixelColor(row.right() - 2, row.top() + 1), list->palette().color(QPalette::Base));
    EXPECT_EQ(dlg->windowTitle(), "Set Highpass Filter");
    EXPECT_TRUE(sink.sent.empty()); // opening changes nothing
}

TEST_F(CrossoverEditorTest, ControlsSitAtTheirDialogUnitRectangles)
{
    Open(false);
    // Dialog units are converted to pixels with the base units of the dialog's own font, so the
    // expected rectangles follow the font.
    const DialogBaseUnits units = BaseUnitsOfFont(dlg->font());
    EXPECT_EQ(dlg->DoneButton()->geometry(), DluRectToPixels(243, 103, 50, 14, units));
    EXPECT_EQ(dlg->FrequencyEdit()->geometry(), DluRectToPixels(77, 32, 45, 15, units));
    EXPECT_EQ(dlg->SlopeList()->geometry(), DluRectToPixels(203, 29, 80, 63, units));
    EXPECT_EQ(dlg->FrequencyBar()->geometry(), DluRectToPixels(23, 63, 155, 10, units));
    EXPECT_TRUE(dlg->DoneButton()->isDefault());
}

TEST_F(CrossoverEditorTest, HighPassRangeStopsAtTheLowPassFrequency)
{
    Open(false);
    EXPECT_EQ(dlg->FreqMin(), 12);
    // The high-pass maximum is the current low-pass index, 277.
    EXPECT_EQ(dlg->FreqMax(), 277);
    EXPECT_EQ(dlg->FrequencyBar()->minimum(), 12);
    EXPECT_EQ(dlg->FrequencyBar()->maximum(), 277);
    EXPECT_EQ(dlg->LowLabel()->text(), " <10Hz");
    EXPECT_EQ(dlg->HighLabel()->text().toStdString(), FormatFrequency(277));
    EXPECT_EQ(dlg->FrequencyEdit()->text().toStdString(), FormatFrequency(85));

    // 2 kHz (index 288) lies above the low-pass: it is clamped to 277.
    TypeFrequency("2k");
    EXPECT_EQ(doc.GetHighPassFreq(0), 277);
    ASSERT_EQ(sink.Count(ParamGroup::HighPass), 1);
    EXPECT_EQ(sink.sent[0].group, ParamGroup::HighPass);
    // Output index 0 is sent as 1.
    EXPECT_EQ(sink.sent[0].a, 1);
    EXPECT_EQ(dlg->FrequencyEdit()->text().toStdString(), FormatFrequency(277));
}

TEST_F(CrossoverEditorTest, TypedTextIsParsedOrIgnored)
{
    // Raises the low-pass first, so 2 kHz lies inside the high-pass range and is not clamped.
    doc.SetLowPassFreq(433, 0);
    sink.sent.clear();
    Open(false);
    TypeFrequency("2k");
    EXPECT_EQ(doc.GetHighPassFreq(0), 288); // 7.8125 * 2^(288/36) = 2000 Hz
    sink.sent.clear();

    // Text that does not parse leaves the value unchanged and sends nothing.
    TypeFrequency("abc");
    EXPECT_EQ(doc.GetHighPassFreq(0), 288);
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(CrossoverEditorTest, LowPassRangeStartsAtTheHighPassFrequency)
{
    doc.SetHighPassFreq(100, 0);
    Open(true);
    EXPECT_EQ(dlg->windowTitle(), "Set Lowpass Filter");
    // The minimum is the current high-pass, 100. The maximum is 433.
    EXPECT_EQ(dlg->FreqMin(), 100);
    EXPECT_EQ(dlg->FreqMax(), 433);
    TypeFrequency("50"); // 50 Hz is index 96, below the high-pass
    EXPECT_EQ(doc.GetLowPassFreq(0), 100);
    EXPECT_TRUE(dlg->LowPassButton()->isChecked());
}

TEST_F(CrossoverEditorTest, ScrollStepsStayWithinTheRange)
{
    Open(false);
    QScrollBar* bar = dlg->FrequencyBar();
    bar->setFocus();
    // Line steps move one index; PageUp/PageDown are the bar's page steps of an octave.
    QTest::keyClick(bar, Qt::Key_Right);
    // One line step moves 85 to 86.
    EXPECT_EQ(doc.GetHighPassFreq(0), 86);
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(doc.GetHighPassFreq(0), 84);
    QTest::keyClick(bar, Qt::Key_PageUp);
    // 84 plus one page step of 36 indices (an octave) gives 120.
    EXPECT_EQ(doc.GetHighPassFreq(0), 120);
    EXPECT_EQ(bar->value(), 120);

    doc.SetHighPassFreq(270, 0);
    QTest::keyClick(bar, Qt::Key_PageUp); // 306 > 277: stays at the low-pass
    EXPECT_EQ(doc.GetHighPassFreq(0), 277);
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_EQ(doc.GetHighPassFreq(0), 277);

    doc.SetHighPassFreq(20, 0);
    QTest::keyClick(bar, Qt::Key_PageDown); // 20 - 36 < 0: the bottom of the range
    EXPECT_EQ(doc.GetHighPassFreq(0), 12);
    EXPECT_EQ(bar->value(), 12);
    // Only the high-pass stage was sent (the limiter times follow it).
    for (const SentGroup& s : sink.sent)
        EXPECT_TRUE(s.group == ParamGroup::HighPass || s.group == ParamGroup::LimiterTimes) << int(s.group);
}

TEST_F(CrossoverEditorTest, FortyEightDbSlopeOpensUnselectedAndAChoiceReplacesIt)
{
    doc.SetHighPassType(SlopeButterworth48, 0);
    sink.sent.clear();
    Open(false);
    CSlopeListBox* list = dlg->SlopeList();
    // A 48 dB slope matches no row, so nothing is selected, and opening does not replace it.
    EXPECT_EQ(list->GetItemRecord(-1), nullptr);
    EXPECT_TRUE(sink.sent.empty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(3)).center());
    // Row 3 holds code 8, SlopeLinkRiley12.
    EXPECT_EQ(doc.GetHighPassType(0), SlopeLinkRiley12);
    // Sent through the setter (the frequency field, left by the click, re-sends its value too).
    EXPECT_GE(sink.Count(ParamGroup::HighPass), 1);
    EXPECT_EQ(doc.GetLowPassType(0), 6); // the other stage untouched
}

TEST_F(CrossoverEditorTest, StageButtonsRetargetEveryControl)
{
    doc.SetHighPassType(SlopeBessel12, 0);
    doc.SetLowPassType(SlopeFirstOrder6, 0);
    Open(false);
    EXPECT_EQ(dlg->SlopeList()->GetItemRecord(-1)->userData, SlopeBessel12);
    QTest::mouseClick(dlg->LowPassButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg->LowPassButton()->isChecked());
    EXPECT_FALSE(dlg->HighPassButton()->isChecked());
    EXPECT_EQ(dlg->windowTitle(), "Set Lowpass Filter");
    // Switching to the low-pass stage resets the range to high-pass 85 up to 433, and the field to
    // the low-pass 277.
    EXPECT_EQ(dlg->FreqMin(), 85);
    EXPECT_EQ(dlg->FreqMax(), 433);
    EXPECT_EQ(dlg->FrequencyEdit()->text().toStdString(), FormatFrequency(277));
    EXPECT_EQ(dlg->SlopeList()->GetItemRecord(-1)->userData, SlopeFirstOrder6);
    // A slope chosen now belongs to the low-pass.
    dlg->SlopeList()->scrollToItem(dlg->SlopeList()->item(8));
    QTest::mouseClick(dlg->SlopeList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      dlg->SlopeList()->visualItemRect(dlg->SlopeList()->item(8)).center());
    // Row 8 holds code 6, SlopeLinkRiley24. It goes to the low-pass only.
    EXPECT_EQ(doc.GetLowPassType(0), SlopeLinkRiley24);
    EXPECT_EQ(doc.GetHighPassType(0), SlopeBessel12);
    // A screenshot is saved only when the environment variable names a directory.
    if (!qEnvironmentVariableIsEmpty("KORVEL_SCREENSHOT_DIR"))
        dlg->grab().save(qEnvironmentVariable("KORVEL_SCREENSHOT_DIR") + "/crossover.png");
}

TEST_F(CrossoverEditorTest, EnterClosesWithTheTypedFrequencyApplied)
{
    doc.SetLowPassFreq(433, 0);
    Open(false);
    CFocusEdit* edit = dlg->FrequencyEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "1k");
    // Return activates the default Done button, so the dialog closes with the value applied.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
    // 1 kHz is index 252: 7.8125 * 2^(252/36) = 7.8125 * 2^7 = 1000 Hz.
    EXPECT_EQ(doc.GetHighPassFreq(0), 252);
}

TEST(SlopeListBox, InsertRejectsBadIndicesAndDeleteFreesRecords)
{
    CSlopeListBox list;
    EXPECT_EQ(list.GetItemRecord(-1), nullptr);
    EXPECT_EQ(list.AddItem("a", 10), 0);
    EXPECT_EQ(list.AddItem("b", 11), 1);
    // With two items, only indices 0 to 2 can be inserted at: index 2, equal to the count,
    // appends.
    EXPECT_EQ(list.InsertItem("x", -1, 12), -1);
    EXPECT_EQ(list.InsertItem("x", 3, 12), -1);
    EXPECT_EQ(list.InsertItem("c", 2, 13), 2);
    // The list is now d, a, b, c, so record 1 is a's and index 4 is past the end.
    EXPECT_EQ(list.InsertItem("d", 0, 14), 0);
    EXPECT_EQ(list.GetItemRecord(1)->userData, 10);
    EXPECT_EQ(list.GetItemRecord(4), nullptr);
    // Removing d leaves a at row 0, with its text and record together. Index 5 does not exist, so
    // that delete fails.
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_FALSE(list.DeleteItem(5));
    EXPECT_EQ(list.GetItemRecord(0)->userData, 10);
    EXPECT_EQ(list.item(0)->text(), "a");
    list.SetItemHeightOverride(10);
    EXPECT_EQ(list.MeasuredItemHeight(), 16);
    // Clearing the list leaves no record to return.
    list.DeleteAllItems();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.GetItemRecord(0), nullptr);
}

} // namespace
