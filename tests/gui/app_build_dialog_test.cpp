// "Select Presets for Build File" driven with real clicks and keys.
#include "comms/windows/build_preset_file.h"
#include "document/build_file.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "support/recording_prompt.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class BuildDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        doc.SetPrompt(&prompt);
        doc.OnNewDocument();
        doc.SetModifiedFlag(false);
    }
    std::unique_ptr<CBuildPresetFile> Open()
    {
        auto dialog = std::make_unique<CBuildPresetFile>(doc);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    static void Click(QWidget* dialog, const char* name)
    {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void Tick(CBuildPresetFile& dialog, int row)
    {
        dialog.List()->setFocus();
        dialog.List()->setCurrentRow(row);
        QTest::keyClick(dialog.List(), Qt::Key_Space);
    }

    QTemporaryDir dir;
    CKorvelerDoc doc;
    RecordingPrompt prompt;
};

TEST_F(BuildDialogTest, RowsFollowTheTreeOrder)
{
    std::int16_t order[10] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
    std::copy(std::begin(order), std::end(order), doc.presetOrder);
    doc.SetName(7, "Balcony");
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Presets for Build File"));
    ASSERT_EQ(dialog->List()->count(), 10);
    EXPECT_EQ(dialog->List()->item(0)->text(), QStringLiteral("P0 : Preset 3"));
    EXPECT_EQ(dialog->List()->item(1)->text(), QStringLiteral("P1 : Preset 0"));
    EXPECT_EQ(dialog->List()->item(7)->text(), QStringLiteral("P7 : Balcony"));
    Tick(*dialog, 7);
    dialog->grab().save(QStringLiteral("/tmp/korveler_build_dialog.png"));
}

TEST_F(BuildDialogTest, BuildButtonIsEnabledOnlyWithATick)
{
    auto dialog = Open();
    EXPECT_FALSE(dialog->BuildButton()->isEnabled());
    Click(dialog.get(), "selectAll");
    EXPECT_EQ(dialog->CheckedMask(), 0x3FF);
    EXPECT_TRUE(dialog->BuildButton()->isEnabled());
    Click(dialog.get(), "clearAll");
    EXPECT_EQ(dialog->CheckedMask(), 0);
    EXPECT_FALSE(dialog->BuildButton()->isEnabled());
    Tick(*dialog, 4);
    EXPECT_EQ(dialog->CheckedMask(), 1 << 4);
    EXPECT_TRUE(dialog->BuildButton()->isEnabled());
    Tick(*dialog, 4);
    EXPECT_FALSE(dialog->BuildButton()->isEnabled());
}

TEST_F(BuildDialogTest, BuildWritesTheTickedSlotsAndCloses)
{
    doc.SetCurrentPreset(6);
    doc.SetModifiedFlag(false);
    const QString path = dir.filePath(QStringLiteral("Preset_0001.bin"));
    auto dialog = Open();
    dialog->SetFileChooser([&] { return path; });
    Tick(*dialog, 0);
    Tick(*dialog, 2);
    Click(dialog.get(), "buildPresetFile");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Header of 32 bytes, two store frames of 741 bytes, the 8-byte end mark.
    ASSERT_EQ(bytes.size(), 32 + 2 * 741 + 8);
    EXPECT_EQ(quint8(bytes[16]), 0x05);
    EXPECT_EQ(quint8(bytes[17]), 0x00);
    EXPECT_EQ(quint8(bytes[32]), 0xF1);
    EXPECT_EQ(bytes.right(8), QByteArray(8, char(0xFF)));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(doc.currentPreset, 6);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(BuildDialogTest, CancelledFileChoiceKeepsTheDialogOpen)
{
    auto dialog = Open();
    int asked = 0;
    dialog->SetFileChooser([&] {
        ++asked;
        return QString();
    });
    Click(dialog.get(), "selectAll");
    Click(dialog.get(), "buildPresetFile");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(BuildDialogTest, UnwritableFileIsReportedAndTheDialogStaysOpen)
{
    auto dialog = Open();
    dialog->SetFileChooser([&] { return dir.filePath(QStringLiteral("missing/folder/Preset_0001.bin")); });
    Tick(*dialog, 1);
    Click(dialog.get(), "buildPresetFile");
    EXPECT_EQ(prompt.Messages().size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
