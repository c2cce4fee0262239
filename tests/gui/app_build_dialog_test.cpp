// "Select Presets for Build File" driven with real clicks and keys.
#include "base/unit_type.h"
#include "comms/param_send.h"
#include "comms/windows/build_preset_file.h"
#include "document/build_file.h"
#include "document/korveler_doc.h"
#include "support/recording_prompt.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory, a new untitled document and a prompt that records
// messages instead of showing boxes, so no test sees another's files, names or answers.
class BuildDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The prompt is attached before OnNewDocument; the dialog is handed only the document, yet
        // its warnings land in `prompt`, so they reach the user through the document's prompt.
        doc.SetPrompt(&prompt);
        doc.OnNewDocument();
        // A clean flag here lets the tests that check IsModified afterwards see only what the
        // dialog did.
        doc.SetModifiedFlag(false);
    }
    std::unique_ptr<CBuildPresetFile> Open()
    {
        // Waiting for exposure makes sure the clicks and key presses sent by QTest reach a mapped
        // widget; the caller owns the dialog through the returned pointer.
        auto dialog = std::make_unique<CBuildPresetFile>(doc);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    static void Click(QWidget* dialog, const char* name)
    {
        // Buttons are found by object name. A failed ASSERT here only leaves this helper, and the
        // message names the missing button.
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void Tick(CBuildPresetFile& dialog, int row)
    {
        // Focus plus current row, then Space, toggles that row's check box as a user would. A
        // second Tick on the same row unticks it.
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
    // The order maps list rows to records. Row 0 shows record 3 and rows 1..3 show records 0..2,
    // so row 0 reads "P0 : Preset 3". Row 7 still holds record 7, so the name set on record 7
    // shows there.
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
    // One bit per row: all ten rows ticked give bits 0..9, which is 0x3FF.
    EXPECT_EQ(dialog->CheckedMask(), 0x3FF);
    EXPECT_TRUE(dialog->BuildButton()->isEnabled());
    Click(dialog.get(), "clearAll");
    EXPECT_EQ(dialog->CheckedMask(), 0);
    EXPECT_FALSE(dialog->BuildButton()->isEnabled());
    Tick(*dialog, 4);
    // Row 4 alone sets only bit 4, which is 0x10.
    EXPECT_EQ(dialog->CheckedMask(), 1 << 4);
    EXPECT_TRUE(dialog->BuildButton()->isEnabled());
    Tick(*dialog, 4);
    EXPECT_FALSE(dialog->BuildButton()->isEnabled());
}

TEST_F(BuildDialogTest, BuildWritesTheTickedSlotsAndCloses)
{
    // The current preset is 6 and the flag is clean before the build, so the last checks show that
    // building changes neither.
    doc.SetCurrentPreset(6);
    doc.SetModifiedFlag(false);
    const QString path = dir.filePath(QStringLiteral("Preset_0001.bin"));
    auto dialog = Open();
    // The chooser stands in for the save dialog and hands back this path directly.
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
    // The first store frame starts right after the 32-byte header, so byte 32 is its first byte.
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
    // An empty string from the chooser counts as a cancelled choice: nothing is written, no
    // message is shown, and `asked` proves the chooser ran exactly once.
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
    // The folders under the temporary directory do not exist, so the write fails. That failure
    // gives exactly one message, and the dialog stays open.
    dialog->SetFileChooser([&] { return dir.filePath(QStringLiteral("missing/folder/Preset_0001.bin")); });
    Tick(*dialog, 1);
    Click(dialog.get(), "buildPresetFile");
    EXPECT_EQ(prompt.Messages().size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
}

// A name the unit's seven bits cannot hold goes into the file with '?' in
// place of each such character, as a store to the unit would send it: one
// warning names the slots, and the file is the one written without a dialog.
TEST_F(BuildDialogTest, NamesAUnitCannotKeepAreWarnedOnceAndWrittenAsBefore)
{
    // The literal is split so that "be" is not read as more hex digits of the \xBC escape. The
    // bytes above 0x7F do not fit in seven bits.
    doc.SetName(doc.presetOrder[3], "Sub Cardioid \xC3\xBC"
                                    "be");
    doc.SetName(doc.presetOrder[5], "Caf\xC3\xA9 \xE2\x80\x93 Main");
    // Slot 1's name is all seven-bit characters, including ~{}, so it is not named in the warning,
    // which lists only P3 and P5.
    doc.SetName(doc.presetOrder[1], "Plain ASCII ~{}");
    doc.SetModifiedFlag(false);
    const QString path = dir.filePath(QStringLiteral("Preset_0001.bin"));
    const std::string reference = dir.filePath(QStringLiteral("reference.bin")).toStdString();
    // The reference is written directly for all ten slots (mask 0x3FF) with the same frame
    // builder; the dialog's file must match it byte for byte.
    ASSERT_TRUE(WriteBuildFile(doc, 0x3FF, reference, BuildStoreFrame).ok);

    auto dialog = Open();
    dialog->SetFileChooser([&] { return path; });
    Click(dialog.get(), "selectAll");
    Click(dialog.get(), "buildPresetFile");

    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text,
              "Names with characters a unit cannot store, stored with '?' in their place: P3, P5.");
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(dialog->isVisible());
    QFile written(path), expected(QString::fromStdString(reference));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Example: 32 + 10 * 741 + 8 = 7450 bytes.
    EXPECT_EQ(bytes.size(), 32 + 10 * 741 + 8);
    EXPECT_EQ(bytes, expected.readAll());
    EXPECT_FALSE(doc.IsModified());

    // Slots whose names fit are built without a word.
    prompt.Clear();
    // Only rows 0 and 1 are ticked, and neither slot's name has a character above seven bits, so
    // no warning is expected.
    auto second = Open();
    second->SetFileChooser([&] { return path; });
    Tick(*second, 0);
    Tick(*second, 1);
    Click(second.get(), "buildPresetFile");
    // The streamed text is evaluated only when the check fails, which is exactly when the list is
    // not empty, so front() is never called on an empty list.
    EXPECT_TRUE(prompt.Messages().empty()) << prompt.Texts().front();
    EXPECT_FALSE(second->isVisible());
}

} // namespace
