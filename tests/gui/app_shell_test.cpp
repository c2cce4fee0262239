// The application shell started for real (offscreen) with its settings in a
// temporary file: start-up values and their persistence, the splitter, the
// unit-type switch, the reload question, the missing last document and the
// save question.
#include "app/app_hooks.h"
#include "app/korveler_app.h"
#include "app/korveler_view.h"
#include "app/main_frame.h"
#include "app/pear_tree.h"
#include "app/unit_tool_bar.h"
#include "comms/serial_link.h"
#include "document/korveler_doc.h"
#include "document/program_values.h"
#include "support/recording_prompt.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include "document/windows/build_preset_file.h"
#include <QComboBox>
#include <QFile>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramWideValues();
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath(QStringLiteral("korveler.ini"));
    }
    void TearDown() override
    {
        // Closing asks to save a modified document; nothing here is to be kept.
        if (app && app->Frame()) {
            app->Doc().SetModifiedFlag(false);
            app->Frame()->close();
        }
        app.reset();
    }

    // Starts the program with the settings file as it stands; questions go to `prompt`.
    void Start(const QStringList& args = {})
    {
        KorvelerAppOptions options;
        options.settingsFile = iniPath;
        options.prompt = &prompt;
        options.showSplash = false;
        app = std::make_unique<CKorvelerApp>(options);
        ASSERT_TRUE(app->InitInstance(args));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->Frame()));
    }
    // Closes the window and runs the exit step, as File > Exit does.
    void Exit()
    {
        app->Frame()->close();
        app->ExitInstance();
        app.reset();
    }
    QVariant Stored(const QString& key) const
    {
        QSettings settings(iniPath, QSettings::IniFormat);
        return settings.value(key);
    }
    void Store(const QString& key, const QVariant& value) const
    {
        QSettings settings(iniPath, QSettings::IniFormat);
        settings.setValue(key, value);
    }
    // A document file written by a fresh document, preset 0 renamed.
    QString WriteDocument(const QString& name, const std::string& preset0Name)
    {
        CKorvelerDoc doc;
        doc.OnNewDocument();
        doc.SetName(0, preset0Name);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(doc.OnSaveDocument(path.toStdString()));
        return path;
    }
    QAction* Action(int id) const { return app->Frame()->ActionById(id); }
    int TreeWidth() const { return app->Frame()->Splitter()->sizes().first(); }

    QTemporaryDir dir;
    QString iniPath;
    RecordingPrompt prompt;
    std::unique_ptr<CKorvelerApp> app;
};

TEST_F(ShellTest, FirstStartUsesTheDefaultsAndExitWritesThemBack)
{
    Start();
    EXPECT_EQ(app->Link().ConnectionType(), 0);
    EXPECT_EQ(comPort, 1);
    EXPECT_EQ(baudIndex, 6);
    EXPECT_EQ(showQ, 1);
    EXPECT_EQ(unitType, kUnitTypeKV200);
    EXPECT_EQ(TreeWidth(), 180);
    EXPECT_TRUE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_FALSE(Action(ID_REMOTE_RS232)->isChecked());
    EXPECT_TRUE(app->Frame()->isMaximized());
    EXPECT_EQ(app->Frame()->windowTitle(), QStringLiteral("Untitled - Korvel Preset Manager V1.10"));
    // The list shows no unit type until one is picked or a document is opened.
    EXPECT_EQ(app->Frame()->ToolBar()->UnitTypeList()->currentIndex(), -1);
    EXPECT_TRUE(prompt.Messages().empty());
    Exit();

    EXPECT_EQ(Stored(QStringLiteral("Remote/Type")).toInt(), 0);
    EXPECT_EQ(Stored(QStringLiteral("Remote/COM No")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("Remote/Speed")).toInt(), 6);
    EXPECT_EQ(Stored(QStringLiteral("Options/Q / BW")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("Options/Split Pos")).toInt(), 180);
}

TEST_F(ShellTest, StoredValuesAreReadButEveryRunStartsUnconnected)
{
    Store(QStringLiteral("Remote/Type"), 1);
    Store(QStringLiteral("Remote/COM No"), 3);
    Store(QStringLiteral("Remote/Speed"), 2);
    Store(QStringLiteral("Options/Q / BW"), 0);
    Store(QStringLiteral("Options/Split Pos"), 250);
    Start();
    EXPECT_EQ(app->Link().ConnectionType(), 0);
    EXPECT_TRUE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_EQ(comPort, 3);
    EXPECT_EQ(baudIndex, 2);
    EXPECT_EQ(app->Link().BaudIndex(), 2);
    EXPECT_EQ(showQ, 0);
    EXPECT_EQ(TreeWidth(), 250);
}

TEST_F(ShellTest, SpeedTheSearchFoundIsStoredAtExit)
{
    Store(QStringLiteral("Remote/Speed"), 2);
    Start();
    // An identify search that found the unit at 38400 baud leaves it so.
    app->Link().SetBaudIndex(4);
    Exit();
    EXPECT_EQ(Stored(QStringLiteral("Remote/Speed")).toInt(), 4);
}

TEST_F(ShellTest, DraggedSplitterWidthIsStoredAndComesBack)
{
    Start();
    QSplitter* splitter = app->Frame()->Splitter();
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(handle, grip + QPoint(70, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(70, 0));
    ASSERT_EQ(TreeWidth(), 250);
    Exit();
    EXPECT_EQ(Stored(QStringLiteral("Options/Split Pos")).toInt(), 250);

    Start();
    EXPECT_EQ(TreeWidth(), 250);
}

struct SwitchCase {
    const char* name;
    std::string path;       // document path before the switch ("" = untitled)
    MsgAnswer answer;
    int expectedUnitType;
    std::string expectedPath;
    bool modified;
};

class UnitTypeSwitchTest : public ShellTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(UnitTypeSwitchTest, PickingAUnitTypeAsksAndRenamesTheDocument)
{
    const SwitchCase& c = GetParam();
    Start();
    app->Doc().SetPathName(c.path);
    QComboBox* list = app->Frame()->ToolBar()->UnitTypeList();
    // Start from KV200 shown in the list, then pick KV300 with the keyboard.
    unitType = kUnitTypeKV200;
    app->Frame()->ToolBar()->SyncUnitTypeList();
    prompt.Answer(c.answer);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);

    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Switch Unit Type?\n\nLimter settings may need to be changed.");
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(unitType, c.expectedUnitType);
    EXPECT_EQ(app->Doc().GetPathName(), c.expectedPath);
    EXPECT_EQ(app->Doc().IsModified(), c.modified);
    // The list follows the unit type in force, so Cancel puts it back.
    EXPECT_EQ(list->currentIndex(), c.expectedUnitType == kUnitTypeKV300 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitTypeSwitchTest,
    ::testing::Values(
        SwitchCase{"RenamesBeforeExtension", "/data/x/test.kvx", MsgAnswer::Ok, kUnitTypeKV300,
                   "/data/x/test(2).kvx", true},
        SwitchCase{"UpperCaseExtension", "/data/x/Bass.KVX", MsgAnswer::Ok, kUnitTypeKV300, "/data/x/Bass(2).KVX",
                   true},
        SwitchCase{"RenamedTwice", "/data/x/test(2).kvx", MsgAnswer::Ok, kUnitTypeKV300,
                   "/data/x/test(2)(2).kvx", true},
        SwitchCase{"UntitledOnlyMarked", "", MsgAnswer::Ok, kUnitTypeKV300, "", true},
        SwitchCase{"CancelChangesNothing", "/data/x/test.kvx", MsgAnswer::Cancel, kUnitTypeKV200,
                   "/data/x/test.kvx", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, OpeningTheOpenFileAsksToReloadAndCancelKeepsTheEdits)
{
    const QString path = WriteDocument(QStringLiteral("show.kvx"), "Stored");
    Start({path});
    ASSERT_EQ(app->Doc().GetPathName(), path.toStdString());
    app->Doc().SetName(0, "Edited");
    prompt.Answer(MsgAnswer::Cancel);
    EXPECT_TRUE(app->OpenDocumentFile(path));
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Reload Original Settings ?");
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Question);
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(app->Doc().GetName(0), "Edited");
    EXPECT_TRUE(app->Doc().IsModified());
}

TEST_F(ShellTest, ReloadWithOkReadsTheFileAgainWithoutTheSaveQuestion)
{
    const QString path = WriteDocument(QStringLiteral("show.kvx"), "Stored");
    Start({path});
    app->Doc().SetName(0, "Edited");
    prompt.Answer(MsgAnswer::Ok);
    EXPECT_TRUE(app->OpenDocumentFile(path));
    ASSERT_EQ(prompt.Messages().size(), 1u); // no "Save changes" question
    EXPECT_EQ(app->Doc().GetName(0), "Stored");
    EXPECT_FALSE(app->Doc().IsModified());
    EXPECT_EQ(app->Frame()->Tree()->SlotItem(0)->text(0), QStringLiteral("Stored"));
}

TEST_F(ShellTest, OpeningAnotherFileAsksToSaveAModifiedDocumentFirst)
{
    const QString first = WriteDocument(QStringLiteral("a.kvx"), "First");
    const QString second = WriteDocument(QStringLiteral("b.kvx"), "Second");
    Start({first});
    app->Doc().SetName(1, "Edited");
    prompt.Answer(MsgAnswer::Cancel);
    EXPECT_FALSE(app->OpenDocumentFile(second));
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Save changes to " + first.toStdString() + "?");
    EXPECT_EQ(app->Doc().GetPathName(), first.toStdString());

    prompt.Answer(MsgAnswer::No);
    EXPECT_TRUE(app->OpenDocumentFile(second));
    EXPECT_EQ(app->Doc().GetName(0), "Second");
    EXPECT_EQ(app->Frame()->windowTitle(), QStringLiteral("b.kvx - Korvel Preset Manager V1.10"));
    EXPECT_EQ(app->RecentFiles().Entries().first(), second);
}

TEST_F(ShellTest, ClosingAModifiedDocumentAsksToSaveAndCancelKeepsTheWindow)
{
    Start();
    app->Doc().SetName(3, "Edited");
    prompt.Answer(MsgAnswer::Cancel);
    EXPECT_FALSE(app->Frame()->close());
    EXPECT_TRUE(app->Frame()->isVisible());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Save changes to Untitled?");
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::YesNoCancel);

    prompt.Answer(MsgAnswer::No);
    EXPECT_TRUE(app->Frame()->close());
}

TEST_F(ShellTest, CommandLineFileIsOpenedAndTheRecentListIsNotConsulted)
{
    const QString path = WriteDocument(QStringLiteral("cmd.kvx"), "Command");
    Store(QStringLiteral("Recent File List/File1"), dir.filePath(QStringLiteral("gone.kvx")));
    Start({path});
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_EQ(app->Doc().GetName(0), "Command");
    EXPECT_EQ(app->Frame()->Tree()->SlotItem(0)->text(0), QStringLiteral("Command"));
    EXPECT_EQ(app->Frame()->ToolBar()->UnitTypeList()->currentIndex(), 0);
}

TEST_F(ShellTest, MissingLastDocumentAsksUntilIgnoredAndStartsUntitled)
{
    const QString gone = dir.filePath(QStringLiteral("gone.kvx"));
    Store(QStringLiteral("Recent File List/File1"), gone);
    prompt.Answer(MsgAnswer::Retry);
    prompt.Answer(MsgAnswer::Ignore);
    Start();
    ASSERT_EQ(prompt.Messages().size(), 2u);
    EXPECT_EQ(prompt.Messages()[0].text, "File " + gone.toStdString() + " not Found");
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(app->Doc().GetPathName(), "");
}

// Answers the not-found box with Retry after putting the file in place.
class RestoringPrompt : public IUserPrompt {
public:
    std::function<void()> restore;
    int asked = 0;
    MsgAnswer Ask(const std::string&, MsgIcon, MsgButtons) override
    {
        ++asked;
        restore();
        return MsgAnswer::Retry;
    }
};

TEST_F(ShellTest, RetryOpensTheLastDocumentOnceItIsBack)
{
    const QString saved = WriteDocument(QStringLiteral("away.kvx"), "Back");
    const QString path = dir.filePath(QStringLiteral("last.kvx"));
    Store(QStringLiteral("Recent File List/File1"), path);
    RestoringPrompt restoring;
    restoring.restore = [&] { QFile::copy(saved, path); };
    KorvelerAppOptions options;
    options.settingsFile = iniPath;
    options.prompt = &restoring;
    options.showSplash = false;
    SetUserPrompt(&restoring);
    app = std::make_unique<CKorvelerApp>(options);
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_EQ(restoring.asked, 1);
    EXPECT_EQ(app->Doc().GetPathName(), path.toStdString());
    EXPECT_EQ(app->Doc().GetName(0), "Back");
    app->Frame()->close();
    app.reset();
    SetUserPrompt(&prompt);
}

TEST_F(ShellTest, RecentListKeepsFourNewestFirst)
{
    Start();
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths << WriteDocument(QStringLiteral("r%1.kvx").arg(i), "R");
    for (const QString& p : paths)
        ASSERT_TRUE(app->OpenDocumentFile(p));
    ASSERT_TRUE(app->OpenDocumentFile(paths[2])); // reopening moves it to the front
    Exit();
    EXPECT_EQ(Stored(QStringLiteral("Recent File List/File1")).toString(), paths[2]);
    EXPECT_EQ(Stored(QStringLiteral("Recent File List/File2")).toString(), paths[4]);
    EXPECT_EQ(Stored(QStringLiteral("Recent File List/File3")).toString(), paths[3]);
    EXPECT_EQ(Stored(QStringLiteral("Recent File List/File4")).toString(), paths[1]);
}

TEST_F(ShellTest, RemoteMenuChecksFollowTheConnectionType)
{
    Start();
    app->Link().SetConnectionType(1);
    app->Link().SetOnline(true);
    app->Frame()->UpdateRemoteChecks();
    EXPECT_FALSE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_TRUE(Action(ID_REMOTE_RS232)->isChecked());
    Action(ID_REMOTE_NONE)->trigger();
    EXPECT_EQ(app->Link().ConnectionType(), 0);
    EXPECT_FALSE(app->Link().Online());
    EXPECT_TRUE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_FALSE(Action(ID_REMOTE_RS232)->isChecked());
    // The edit commands have no handler in this program.
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        EXPECT_FALSE(Action(id)->isEnabled());
}

TEST_F(ShellTest, ToolBarAndMenusOpenTheirWindows)
{
    Start();
    const KorvelerWindowHooks saved = WindowHooks();
    int controllers = 0;
    CKorvelerDoc* controllerDoc = nullptr;
    SerialLink* controllerLink = nullptr;
    WindowHooks().openPresetController = [&](QWidget*, CKorvelerDoc& doc, SerialLink& link) {
        ++controllers;
        controllerDoc = &doc;
        controllerLink = &link;
    };
    // A port dialog whose port could be opened.
    WindowHooks().choosePort = [](QWidget*, SerialLink& link) { link.SetConnectionType(1); };

    QWidget* button = app->Frame()->ToolBar()->widgetForAction(Action(ID_PRESET_CONTROLLER));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Action(ID_PRESET_CONTROLLER)->toolTip(), QStringLiteral("Preset Controller"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(controllers, 1);
    EXPECT_EQ(controllerDoc, &app->Doc());
    EXPECT_EQ(controllerLink, &app->Link());

    Action(ID_REMOTE_RS232)->trigger();
    EXPECT_TRUE(Action(ID_REMOTE_RS232)->isChecked());
    EXPECT_FALSE(Action(ID_REMOTE_NONE)->isChecked());

    // The Build command shows the build dialog modally; close it from inside.
    QString shown;
    QTimer::singleShot(50, [&] {
        if (auto* dialog = qobject_cast<CBuildPresetFile*>(QApplication::activeModalWidget())) {
            shown = dialog->windowTitle();
            dialog->reject();
        }
    });
    Action(ID_BUILD_PRESET_FILE)->trigger();
    EXPECT_EQ(shown, QStringLiteral("Select Presets for Build File"));
    WindowHooks() = saved;
}

TEST_F(ShellTest, MainWindowScreenshot)
{
    const QString path = WriteDocument(QStringLiteral("shot.kvx"), "Main Hall");
    Start({path});
    app->Frame()->resize(1280, 900);
    app->Frame()->Tree()->setCurrentItem(app->Frame()->Tree()->SlotItem(0));
    QTest::qWait(50);
    EXPECT_TRUE(app->Frame()->grab().save(QStringLiteral("/tmp/korveler_main.png")));
}

} // namespace
