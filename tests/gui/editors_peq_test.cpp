// The PEQ band editor: band stepping, controls disabled by the band's type,
// typed values, the gain fader, Flat and the type list with its default
// widths, Enter moving the focus. Every change must reach the document
// through its setters (seen by a recording sink).
#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "controls/read_only_combo.h"
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "base/unit_type.h"
#include "dsp/scales.h"
#include "editing/parametric_control.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records every parameter group the document passes to its sink, in arrival order and with both
// integer arguments. Tests use it to check what a change sent, or that nothing was sent.
class RecordingSink final : public IParamSink {
public:
    // Only appends and never merges duplicates, so one user action may leave several entries.
    void SendParamGroup(CKorvelerDoc&, ParamGroup group, int a, int b) override { sent.push_back({group, a, b}); }
    struct Sent {
        ParamGroup group;
        int a;
        int b;
    };
    std::vector<Sent> sent;
};

class PeqEditorTest : public ::testing::Test {
protected:
    // The sink is attached before any setter runs, so Open's setters already reach it; Open then
    // clears what they sent.
    void SetUp() override { doc.SetParamSink(&sink); }
    void TearDown() override
    {
        // The editor is destroyed while the recording sink is still attached, so whatever it does
        // on closing finds the sink in place; only after that is the sink detached from the
        // document.
        dlg.reset();
        doc.SetParamSink(nullptr);
    }

    // Band b of output 1 set to the given values, then the editor opened on it.
    void Open(int b, int type, int freq, int width, int gain, int bypass, int showQ = 1)
    {
        // Arguments are value, output, band; output 0 is the one the tests call output 1. The
        // values are stored before the editor is built, so the editor shows them when it opens.
        doc.SetPeqType(type, 0, b);
        doc.SetPeqFreq(freq, 0, b);
        doc.SetPeqWidth(width, 0, b);
        doc.SetPeqGain(gain, 0, b);
        doc.SetPeqBypass(bypass, 0, b);
        // Clearing here leaves in the record only what the editor itself sends.
        sink.sent.clear();
        // showQ chooses how widths are captioned and shown; with 0 the width group reads "BandWd"
        // (see the last test).
        dlg = std::make_unique<CParametricControl>(&doc, 0, b, nullptr, showQ);
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    // Selecting all first makes the typed text replace the field's content. The leaving key, Tab
    // or Return, is what makes the field apply its text.
    void Type(CFocusEdit* edit, const QString& text, Qt::Key leaveWith = Qt::Key_Tab)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, leaveWith);
    }

    CKorvelerDoc doc;
    RecordingSink sink;
    std::unique_ptr<CParametricControl> dlg;
};

// Band index 0 is shown as "PEQ 1". Seven Up clicks reach index 7, "PEQ 8", where Up is disabled,
// just as Down is disabled at index 0.
TEST_F(PeqEditorTest, DnAndUpStepThroughTheBandsInUseWithoutStoring)
{
    Open(0, FilterPeq, 252, 65, 0, 0);
    EXPECT_EQ(dlg->windowTitle(), "PEQ 1 filter settings");
    EXPECT_EQ(dlg->BandLabel()->text(), "PEQ 1");
    EXPECT_FALSE(dlg->DownButton()->isEnabled());
    EXPECT_TRUE(dlg->UpButton()->isEnabled());
    // Out of the frequency field first: leaving a field re-applies its text.
    dlg->DoneButton()->setFocus();
    // The frequency field lost focus before this clear, so anything it sent on leaving is
    // discarded; band stepping itself must send nothing.
    sink.sent.clear();
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(dlg->UpButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->band, 7);
    EXPECT_EQ(dlg->BandLabel()->text(), "PEQ 8");
    EXPECT_EQ(dlg->windowTitle(), "PEQ 8 filter settings");
    EXPECT_FALSE(dlg->UpButton()->isEnabled());
    EXPECT_TRUE(dlg->DownButton()->isEnabled());
    QTest::mouseClick(dlg->DownButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->band, 6);
    EXPECT_TRUE(sink.sent.empty());
    // The label sits on white.
    EXPECT_EQ(dlg->BandLabel()->grab().toImage().pixelColor(3, 3), QColor(255, 255, 255));
}

TEST_F(PeqEditorTest, TypesWithoutGainOrWidthDisableThoseControls)
{
    // An all-pass band has no gain: the field shows "N/A", and the fader and the zero button are
    // off. Its width stays editable.
    Open(2, FilterAllPass, 252, 65, 0, 0);
    EXPECT_FALSE(dlg->GainEdit()->isEnabled());
    EXPECT_FALSE(dlg->GainFader()->IsFaderEnabled());
    EXPECT_FALSE(dlg->SetZeroButton()->isEnabled());
    EXPECT_EQ(dlg->GainEdit()->text(), "N/A");
    EXPECT_TRUE(dlg->WidthEdit()->isEnabled());

    QTest::mouseClick(dlg->UpButton(), Qt::LeftButton);
    // Band 3 is changed in the document behind the editor's back. Stepping down and up again makes
    // the editor reload it.
    doc.SetPeqType(FilterEllipticLowPass, 0, 3);
    doc.SetPeqWidth(72, 0, 3);
    QTest::mouseClick(dlg->DownButton(), Qt::LeftButton);
    QTest::mouseClick(dlg->UpButton(), Qt::LeftButton);
    // The elliptic low-pass allows only width index 72, so the bar and the field are disabled.
    EXPECT_EQ(dlg->WidthMin(), 72);
    EXPECT_EQ(dlg->WidthMax(), 72);
    EXPECT_FALSE(dlg->WidthBar()->isEnabled());
    EXPECT_FALSE(dlg->WidthEdit()->isEnabled());
    EXPECT_EQ(dlg->WidthEdit()->text(), "N/A");
}

TEST_F(PeqEditorTest, PhaseWidthShowsDegreesAndALineRightAddsTwo)
{
    // Phase widths show as twice the index in degrees: 45 shows as 90°, and one step right gives
    // 46, shown as 92°.
    Open(0, FilterPhase, 252, 45, 0, 0);
    EXPECT_EQ(dlg->WidthEdit()->text(), QString::fromUtf8("90°"));
    dlg->WidthBar()->setFocus();
    QTest::keyClick(dlg->WidthBar(), Qt::Key_Right);
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 46);
    EXPECT_EQ(dlg->WidthEdit()->text(), QString::fromUtf8("92°"));
    EXPECT_EQ(dlg->WidthBar()->value(), 46);
}

TEST_F(PeqEditorTest, WidthBarRightMeansHigherQ)
{
    // The width bar runs reversed, with value 100 minus the index. Right lowers the index 84 to
    // 83, a higher Q. PageDown adds 10, giving 93, and the bar then reads 7.
    Open(0, FilterPeq, 252, 84, 0, 0); // Q 1
    dlg->WidthBar()->setFocus();
    QTest::keyClick(dlg->WidthBar(), Qt::Key_Right);
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 83);
    EXPECT_GT(WidthToQ(83), WidthToQ(84));
    QTest::keyClick(dlg->WidthBar(), Qt::Key_PageDown); // page left: 10 indices wider
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 93);
    EXPECT_EQ(dlg->WidthBar()->value(), 100 - 93);
}

TEST_F(PeqEditorTest, TypedValuesAreParsedClampedOrIgnored)
{
    Open(0, FilterPeq, 252, 65, 0, 0);
    // Enter applies the text and moves the focus on; the dialog stays open.
    Type(dlg->FrequencyEdit(), "1k5", Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->FrequencyEdit()->hasFocus());
    EXPECT_EQ(doc.GetPeqFreq(0, 0), 273); // nearest grid index to 1500 Hz
    EXPECT_EQ(dlg->FrequencyBar()->value(), 273);

    // Gain is stored in tenths of a dB, so 20 dB clamps to 150. Fader position is 150 minus gain,
    // so +15.0 dB sits at position 0.
    Type(dlg->GainEdit(), "20"); // above +15.0 dB
    EXPECT_EQ(doc.GetPeqGain(0, 0), 150);
    EXPECT_EQ(dlg->GainEdit()->text(), "+15.0dB");
    EXPECT_EQ(dlg->GainFader()->GetPos(), 0);

    // A typed Q of 1 is stored as width index 84, the same index the width-bar test starts from.
    Type(dlg->WidthEdit(), "1");
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 84);

    sink.sent.clear();
    // Text that does not parse stores nothing and sends nothing. The field goes back to showing
    // the stored value.
    Type(dlg->GainEdit(), "abc");
    EXPECT_EQ(doc.GetPeqGain(0, 0), 150);
    EXPECT_EQ(dlg->GainEdit()->text(), "+15.0dB"); // the stored value is shown again
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(PeqEditorTest, FaderAndSetZeroDriveTheGain)
{
    // Gain 60 (+6.0 dB) puts the fader at position 150 − 60 = 90; Set Zero brings it back to 150.
    Open(0, FilterPeq, 252, 65, 60, 0);
    EXPECT_EQ(dlg->GainFader()->GetPos(), 90);
    QTest::mouseClick(dlg->SetZeroButton(), Qt::LeftButton);
    EXPECT_EQ(doc.GetPeqGain(0, 0), 0);
    EXPECT_EQ(dlg->GainFader()->GetPos(), 150);
    EXPECT_EQ(dlg->GainEdit()->text(), " +0.0dB");

    dlg->GainFader()->setFocus();
    // PageDown moves the fader 10 positions down, to 160, which stores a gain of −10 (−1.0 dB).
    // Home goes to 0 dB, not to the top of the fader.
    QTest::keyClick(dlg->GainFader(), Qt::Key_PageDown);
    EXPECT_EQ(doc.GetPeqGain(0, 0), -10);
    QTest::keyClick(dlg->GainFader(), Qt::Key_Home);
    EXPECT_EQ(doc.GetPeqGain(0, 0), 0);
    // Only checks that at least one PeqBandGroup send with both arguments 1 is among everything
    // recorded.
    bool sentBand = false;
    for (const auto& s : sink.sent)
        sentBand = sentBand || (s.group == ParamGroup::PeqBandGroup && s.a == 1 && s.b == 1);
    EXPECT_TRUE(sentBand);
}

TEST_F(PeqEditorTest, ShelfGainBottomsOutAtMinusFifteen)
{
    // The shelf's gain floor of −150 sits at fader position 300; a PageDown towards 310 is refused
    // and nothing changes.
    Open(0, FilterLowShelf, 100, 90, -150, 0);
    EXPECT_EQ(dlg->GainFader()->GetPos(), 300);
    dlg->GainFader()->setFocus();
    QTest::keyClick(dlg->GainFader(), Qt::Key_PageDown); // 310 is below the shelf's range
    EXPECT_EQ(doc.GetPeqGain(0, 0), -150);
    EXPECT_EQ(dlg->GainFader()->GetPos(), 300);
}

TEST_F(PeqEditorTest, TypeChangesOnlyWhileFlatWithDefaultWidths)
{
    Open(0, FilterPeq, 252, 40, 0, 0);
    CReadOnlyCombo* list = dlg->TypeList();
    EXPECT_EQ(list->currentText(), "PEQ");
    // While the band is not flat the type list is disabled, the hint beside it is enabled, and a
    // click opens no popup.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(dlg->TypeHint()->isEnabled());
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_FALSE(list->view()->isVisible());
    if (!qEnvironmentVariableIsEmpty("KORVEL_SCREENSHOT_DIR"))
        dlg->grab().save(qEnvironmentVariable("KORVEL_SCREENSHOT_DIR") + "/peq_editor.png");

    // Checking Flat stores bypass 1, which unlocks the list and disables the hint.
    QTest::mouseClick(dlg->FlatCheck(), Qt::LeftButton);
    EXPECT_EQ(doc.GetPeqBypass(0, 0), 1);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(dlg->TypeHint()->isEnabled());

    list->setFocus();
    // Picking a type stores that type's default width: Low Shelf gets 90 (shown as Q 0.71), PEQ
    // gets 65. AllPass keeps the 90 left by the type before it.
    QTest::keyClick(list, Qt::Key_Down); // "Low Shelf"
    EXPECT_EQ(doc.GetPeqType(0, 0), FilterLowShelf);
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 90);
    EXPECT_EQ(dlg->WidthEdit()->text(), "0.71");
    QTest::keyClick(list, Qt::Key_Up); // back to "PEQ"
    EXPECT_EQ(doc.GetPeqType(0, 0), FilterPeq);
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 65);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down); // "AllPass": the width is kept
    EXPECT_EQ(doc.GetPeqType(0, 0), FilterAllPass);
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 90);

    // Not flat again: the list is read-only and the type stays.
    QTest::mouseClick(dlg->FlatCheck(), Qt::LeftButton);
    EXPECT_EQ(doc.GetPeqBypass(0, 0), 0);
    EXPECT_FALSE(list->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(doc.GetPeqType(0, 0), FilterAllPass);
    EXPECT_EQ(list->currentText(), "AllPass");
    if (!qEnvironmentVariableIsEmpty("KORVEL_SCREENSHOT_DIR"))
        dlg->grab().save(qEnvironmentVariable("KORVEL_SCREENSHOT_DIR") + "/peq_editor_allpass.png");
}

TEST_F(PeqEditorTest, ANewTypeGetsValuesItsRangeAllows)
{
    // Bypass 1 keeps the list enabled. Frequency index 48 and gain −300 are accepted only for a
    // PEQ, so each new type brings them into its own range.
    Open(0, FilterPeq, 48, 65, -300, 1); // 19.7 Hz, -30 dB: legal for a PEQ only
    dlg->TypeList()->setFocus();
    QTest::keyClick(dlg->TypeList(), Qt::Key_Down); // "Low Shelf": -15.0 dB at most down
    // Low Shelf clamps the gain to −150 and keeps frequency index 48; High Shelf then raises the
    // frequency to 78.
    EXPECT_EQ(doc.GetPeqGain(0, 0), -150);
    EXPECT_EQ(doc.GetPeqFreq(0, 0), 48);
    QTest::keyClick(dlg->TypeList(), Qt::Key_Down); // "High Shelf" starts at index 78
    EXPECT_EQ(doc.GetPeqFreq(0, 0), 78);
    // End picks the last entry; its fixed width of 72 is stored.
    QTest::keyClick(dlg->TypeList(), Qt::Key_End); // "Elliptic HighPass": fixed width
    EXPECT_EQ(doc.GetPeqType(0, 0), FilterEllipticHighPass);
    EXPECT_EQ(doc.GetPeqWidth(0, 0), 72);
}

TEST_F(PeqEditorTest, BandwidthCaptionWhenWidthsAreShownAsBandwidth)
{
    // With showQ 0 the group is captioned "BandWd", and width index 84 is shown as 1.0000.
    Open(0, FilterPeq, 252, 84, 0, 0, /*showQ=*/0);
    EXPECT_EQ(dlg->WidthGroup()->title(), "BandWd");
    EXPECT_EQ(dlg->WidthEdit()->text(), "1.0000");
}

} // namespace
