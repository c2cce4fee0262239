// An output's eight bands set at once (a PEQ fit, a filter text): one undo
// step, only the changed bands sent and only for the preset the unit plays;
// and the curves' file kept beside the document through save, open and new.
#include "document/output_fit.h"
#include "document_test_support.h"

#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using DocumentFitTest = DocumentTest;

std::array<PeqBandParams, kUnitBands> SomeBands(const CKorvelerDoc& doc, int record, int ch)
{
    std::array<PeqBandParams, kUnitBands> bands;
    const OutputPathParams now = OutputPathOfSettings(doc.GetChannelSettings(record, ch), kUnitBands);
    std::copy_n(now.filters.peq.begin(), kUnitBands, bands.begin());
    bands[1] = {140, -35, 70, 0, FilterPeq};
    bands[5] = {380, 20, 90, 0, FilterHighShelf};
    return bands;
}

TEST_F(DocumentFitTest, BandsSetAtOnceAreOneUndoStep)
{
    const PresetRecord before = doc.GetPresetRecord(0);
    doc.SetUnitBandsOf(0, 1, SomeBands(doc, 0, 1));
    EXPECT_TRUE(doc.IsModified());
    const ChannelSettings cs = doc.GetChannelSettings(0, 1);
    EXPECT_EQ(cs.peq[1], (PeqBand{140, -35, 70, 0, FilterPeq}));
    EXPECT_EQ(cs.peq[5], (PeqBand{380, 20, 90, 0, FilterHighShelf}));
    EXPECT_EQ(cs.peq[0], before.channel[1].peq[0]);
    EXPECT_EQ(doc.History().UndoText(), "Undo Fit PEQ of Output 2");
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.GetPresetRecord(0), before);
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.GetChannelSettings(0, 1), cs);

    // A second fit is a step of its own, not merged into the first.
    std::array<PeqBandParams, kUnitBands> again = SomeBands(doc, 0, 1);
    again[2] = {200, 10, 80, 0, FilterPeq};
    doc.SetUnitBandsOf(0, 1, again);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.GetChannelSettings(0, 1), cs);
}

// The unit plays the current preset: its changed bands go out, one group
// each; another record's bands are stored and sent nowhere.
TEST_F(DocumentFitTest, OnlyChangedBandsOfThePlayedPresetAreSent)
{
    sink.online = true;
    doc.SetUnitBandsOf(0, 0, SomeBands(doc, 0, 0));
    EXPECT_EQ(sink.sent, (std::vector<SentGroup>{{ParamGroup::PeqBandGroup, 1, 2}, {ParamGroup::PeqBandGroup, 1, 6}}));
    sink.sent.clear();
    doc.SetUnitBandsOf(4, 0, SomeBands(doc, 4, 0));
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(doc.GetChannelSettings(4, 0).peq[1].freq, 140);
}

TEST_F(DocumentFitTest, CurveFilesFollowSaveOpenAndNew)
{
    const fs::path dir = fs::temp_directory_path() / ("korvel_doc_fit_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "Rig.kvx").string();
    doc.curveFiles.outputs[0].measurement = (dir / "woofer.txt").string();
    doc.curveFiles.outputs[1].tiltDbPerOctave = -1.0;
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_TRUE(fs::exists(dir / "Rig.curves.json"));
    const CurveSidecar saved = doc.curveFiles;

    doc.OnNewDocument();
    EXPECT_TRUE(doc.curveFiles.Empty());
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.curveFiles, saved);

    // Nothing to remember: the file goes with the next save.
    doc.curveFiles = {};
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(fs::exists(dir / "Rig.curves.json"));
    fs::remove_all(dir);
}

} // namespace
