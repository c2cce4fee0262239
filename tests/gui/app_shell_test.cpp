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
#include "comms/windows/preset_control.h"
#include "comms/windows/store_presets.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "support/recording_prompt.h"

#include "comms/windows/build_preset_file.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Each test gets its own settings file in a temporary directory, so stored values never carry over
// between tests; `app` is made by Start and destroyed in TearDown.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // iniPath must be set before any Start, Store or Stored, since all three open this same
        // file.
        iniPath = dir.filePath(QStringLiteral("korveler.ini"));
    }
    void TearDown() override
    {
        // Closing asks to save a modified document; nothing here is to be kept.
        if (app && app->Frame()) {
            // The check on Frame covers tests whose start failed or that reset `app` themselves.
            // Clearing the flag keeps the save question from consuming a queued answer or blocking
            // the close.
            app->Doc().SetModifiedFlag(false);
            app->Frame()->close();
        }
        // Unlike Exit, this skips ExitInstance, so nothing a test did at the end is written to the
        // settings file by teardown.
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
        // A failed ASSERT ends only this helper; the StartRows cases wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(app->InitInstance(args));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->Frame()));
    }
    // Closes the window and runs the exit step, as File > Exit does.
    void Exit()
    {
        app->Frame()->close();
        // ExitInstance runs after the window has closed; the tests read Stored only after Exit,
        // because that is when the values are in the file.
        app->ExitInstance();
        app.reset();
    }
    QVariant Stored(const QString& key) const
    {
        // A new QSettings per call reads the file as it stands. Store's object writes its change
        // out when it is destroyed, so a value stored before Start is seen by the start.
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
        // EXPECT rather than ASSERT, so the path is still returned if saving fails, and the later
        // open reports the failure.
        EXPECT_TRUE(doc.OnSaveDocument(path.toStdString()));
        return path;
    }
    QAction* Action(int id) const { return app->Frame()->ActionById(id); }
    // The tree is the splitter's first pane, so its width is the first size.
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
    EXPECT_EQ(app->Link().PortIndex(), 1);
    EXPECT_EQ(app->Link().BaudIndex(), 6);
    EXPECT_EQ(app->Preferences().display.showQ, 1);
    EXPECT_EQ(app->Doc().UnitType(), kUnitTypeKV200);
    // A first run, with no stored split, gives the tree 180 pixels; Exit writes that value back.
    EXPECT_EQ(TreeWidth(), 180);
    EXPECT_TRUE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_FALSE(Action(ID_REMOTE_RS232)->isChecked());
    // A first run opens at three quarters of the screen's free area, centred
    // (the offscreen screen has no task bar: its free area is the whole screen).
    const QRect area = app->Frame()->screen()->availableGeometry();
    const QRect shown = app->Frame()->geometry();
    EXPECT_FALSE(app->Frame()->isMaximized());
    EXPECT_NEAR(shown.width(), area.width() * 0.75, 2.0);
    EXPECT_NEAR(shown.height(), area.height() * 0.75, 2.0);
    // Centred means the two centres differ by at most two pixels, summed over x and y.
    EXPECT_LE((shown.center() - area.center()).manhattanLength(), 2);
    EXPECT_EQ(app->Frame()->windowTitle(), QStringLiteral("Untitled - Korvel Preset Manager V1.10"));
    // The list shows no unit type until one is picked or a document is opened.
    EXPECT_EQ(app->Frame()->ToolBar()->UnitTypeList()->currentIndex(), -1);
    EXPECT_TRUE(prompt.Messages().empty());
    Exit();

    // With no settings file, the values written at exit are the defaults read at start.
    EXPECT_EQ(Stored(QStringLiteral("Remote/Type")).toInt(), 0);
    EXPECT_EQ(Stored(QStringLiteral("Remote/COM No")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("Remote/Speed")).toInt(), 6);
    EXPECT_EQ(Stored(QStringLiteral("Options/Q / BW")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("Options/Split Pos")).toInt(), 180);
}

TEST_F(ShellTest, StoredValuesAreReadButEveryRunStartsUnconnected)
{
    // Type 1 is stored, but the start leaves the connection at 0 and checks "None"; port, speed, Q
    // display and split are read back as stored.
    Store(QStringLiteral("Remote/Type"), 1);
    Store(QStringLiteral("Remote/COM No"), 3);
    Store(QStringLiteral("Remote/Speed"), 2);
    Store(QStringLiteral("Options/Q / BW"), 0);
    Store(QStringLiteral("Options/Split Pos"), 250);
    Start();
    EXPECT_EQ(app->Link().ConnectionType(), 0);
    EXPECT_TRUE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_EQ(app->Link().PortIndex(), 3);
    EXPECT_EQ(app->Link().BaudIndex(), 2);
    EXPECT_EQ(app->Preferences().display.showQ, 0);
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
    // Dragging the handle 70 pixels right from the default 180 makes the tree 250 wide.
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(handle, grip + QPoint(70, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(70, 0));
    // ASSERT, since the stored value below is only meaningful once the drag took effect.
    ASSERT_EQ(TreeWidth(), 250);
    Exit();
    EXPECT_EQ(Stored(QStringLiteral("Options/Split Pos")).toInt(), 250);

    // Exit has reset `app`, so this second start builds a new application from the file the first
    // one wrote.
    Start();
    EXPECT_EQ(TreeWidth(), 250);
}

struct SwitchCase {
    const char* name;
    std::string path; // document path before the switch ("" = untitled)
    // The answer queued for the single "Switch Unit Type?" question.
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
    // Only the path string is set, with no file behind it; the rename is computed from this string
    // alone.
    app->Doc().SetPathName(c.path);
    QComboBox* list = app->Frame()->ToolBar()->UnitTypeList();
    // Start from KV200 shown in the list, then pick KV300 with the keyboard.
    app->Doc().SetUnitType(kUnitTypeKV200);
    app->Frame()->ToolBar()->SyncUnitTypeList(app->Doc().UnitType());
    prompt.Answer(c.answer);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);

    // Exactly one question, whichever answer is given.
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Switch Unit Type?\n\nLimter settings may need to be changed.");
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(app->Doc().UnitType(), c.expectedUnitType);
    EXPECT_EQ(app->Doc().GetPathName(), c.expectedPath);
    EXPECT_EQ(app->Doc().IsModified(), c.modified);
    // The list follows the unit type in force, so Cancel puts it back.
    EXPECT_EQ(list->currentIndex(), c.expectedUnitType == kUnitTypeKV300 ? 1 : 0);
}

// For example, "test.kvx" becomes "test(2).kvx": "(2)" goes before the extension, whose case is
// kept, and a name already ending in "(2)" gets another. An untitled document keeps its empty path
// but is marked modified, and Cancel leaves type, path and flag as they were.
INSTANTIATE_TEST_SUITE_P(Cases, UnitTypeSwitchTest,
                         ::testing::Values(SwitchCase{"RenamesBeforeExtension", "/data/x/test.kvx", MsgAnswer::Ok,
                                                      kUnitTypeKV300, "/data/x/test(2).kvx", true},
                                           SwitchCase{"UpperCaseExtension", "/data/x/Bass.KVX", MsgAnswer::Ok,
                                                      kUnitTypeKV300, "/data/x/Bass(2).KVX", true},
                                           SwitchCase{"RenamedTwice", "/data/x/test(2).kvx", MsgAnswer::Ok,
                                                      kUnitTypeKV300, "/data/x/test(2)(2).kvx", true},
                                           SwitchCase{"UntitledOnlyMarked", "", MsgAnswer::Ok, kUnitTypeKV300, "",
                                                      true},
                                           SwitchCase{"CancelChangesNothing", "/data/x/test.kvx", MsgAnswer::Cancel,
                                                      kUnitTypeKV200, "/data/x/test.kvx", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, OpeningTheOpenFileAsksToReloadAndCancelKeepsTheEdits)
{
    // Written before Start, so the command line opens it and it becomes the current document.
    const QString path = WriteDocument(QStringLiteral("show.kvx"), "Stored");
    Start({path});
    ASSERT_EQ(app->Doc().GetPathName(), path.toStdString());
    app->Doc().SetName(0, "Edited");
    prompt.Answer(MsgAnswer::Cancel);
    // The open reports success even though Cancel kept the edits and read nothing.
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
    // Ok reloads without asking to save, although the document was modified, so the reload
    // question is the only message.
    ASSERT_EQ(prompt.Messages().size(), 1u); // no "Save changes" question
    EXPECT_EQ(app->Doc().GetName(0), "Stored");
    EXPECT_FALSE(app->Doc().IsModified());
    // The tree is refreshed with the reloaded name, not only the document.
    EXPECT_EQ(app->Frame()->Tree()->SlotItem(0)->text(0), QStringLiteral("Stored"));
}

TEST_F(ShellTest, OpeningAnotherFileAsksToSaveAModifiedDocumentFirst)
{
    const QString first = WriteDocument(QStringLiteral("a.kvx"), "First");
    const QString second = WriteDocument(QStringLiteral("b.kvx"), "Second");
    Start({first});
    app->Doc().SetName(1, "Edited");
    prompt.Answer(MsgAnswer::Cancel);
    // Cancel on the save question makes the open fail and keeps the first document in place.
    EXPECT_FALSE(app->OpenDocumentFile(second));
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Save changes to " + first.toStdString() + "?");
    EXPECT_EQ(app->Doc().GetPathName(), first.toStdString());

    // No discards the edits; the second file opens, the title takes its file name, and it goes to
    // the front of the recent list.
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
    // close() returns false while the save question is cancelled, and the window stays shown.
    EXPECT_FALSE(app->Frame()->close());
    EXPECT_TRUE(app->Frame()->isVisible());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Save changes to Untitled?");
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::YesNoCancel);

    // No lets the close through. TearDown then finds the frame already closed.
    prompt.Answer(MsgAnswer::No);
    EXPECT_TRUE(app->Frame()->close());
}

TEST_F(ShellTest, CommandLineFileIsOpenedAndTheRecentListIsNotConsulted)
{
    const QString path = WriteDocument(QStringLiteral("cmd.kvx"), "Command");
    // The recent list names a missing file. No not-found message appears when a file is given on
    // the command line, which shows the list was not read.
    Store(QStringLiteral("Recent File List/File1"), dir.filePath(QStringLiteral("gone.kvx")));
    Start({path});
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_EQ(app->Doc().GetName(0), "Command");
    EXPECT_EQ(app->Frame()->Tree()->SlotItem(0)->text(0), QStringLiteral("Command"));
    // After a load the unit-type list shows the document's type; KV200 is index 0.
    EXPECT_EQ(app->Frame()->ToolBar()->UnitTypeList()->currentIndex(), 0);
}

TEST_F(ShellTest, MissingLastDocumentAsksUntilIgnoredAndStartsUntitled)
{
    const QString gone = dir.filePath(QStringLiteral("gone.kvx"));
    Store(QStringLiteral("Recent File List/File1"), gone);
    // The answers are used in order: Retry asks again, and Ignore ends the question, so there are
    // two messages and the run starts untitled.
    prompt.Answer(MsgAnswer::Retry);
    prompt.Answer(MsgAnswer::Ignore);
    Start();
    ASSERT_EQ(prompt.Messages().size(), 2u);
    EXPECT_EQ(prompt.Messages()[0].text, "File " + gone.toStdString() + " not Found");
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(app->Doc().GetPathName(), "");
}

// The not-found box is answered with Retry after the file is put in place.
TEST_F(ShellTest, RetryOpensTheLastDocumentOnceItIsBack)
{
    const QString saved = WriteDocument(QStringLiteral("away.kvx"), "Back");
    const QString path = dir.filePath(QStringLiteral("last.kvx"));
    Store(QStringLiteral("Recent File List/File1"), path);
    // The copy runs when the box is asked, before the queued Retry is acted on, so the retried
    // open finds the file.
    prompt.OnAsk([saved, path] { QFile::copy(saved, path); });
    prompt.Answer(MsgAnswer::Retry);
    KorvelerAppOptions options;
    options.settingsFile = iniPath;
    options.prompt = &prompt;
    options.showSplash = false;
    app = std::make_unique<CKorvelerApp>(options);
    ASSERT_TRUE(app->InitInstance({}));
    // Cleared right after the start so the copy runs no more.
    prompt.OnAsk(nullptr);
    EXPECT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(app->Doc().GetPathName(), path.toStdString());
    EXPECT_EQ(app->Doc().GetName(0), "Back");
    // Closed and reset here, so TearDown finds no application.
    app->Frame()->close();
    app.reset();
}

TEST_F(ShellTest, RecentListKeepsFourNewestFirst)
{
    Start();
    QStringList paths;
    // Each of the five files r0..r4 is written with preset 0 named "R".
    for (int i = 0; i < 5; ++i)
        paths << WriteDocument(QStringLiteral("r%1.kvx").arg(i), "R");
    for (const QString& p : paths)
        ASSERT_TRUE(app->OpenDocumentFile(p));
    // After opening r0..r4 in turn, the list, newest first, is r4, r3, r2, r1 (r0 falls off, since
    // four are kept). Reopening r2 moves it to the front: r2, r4, r3, r1.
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
    // The link is changed directly rather than through the menu, so the checks are refreshed by
    // hand before they are read.
    app->Frame()->UpdateRemoteChecks();
    EXPECT_FALSE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_TRUE(Action(ID_REMOTE_RS232)->isChecked());
    // "None" both sets connection type 0 and takes the link offline.
    Action(ID_REMOTE_NONE)->trigger();
    EXPECT_EQ(app->Link().ConnectionType(), 0);
    EXPECT_FALSE(app->Link().Online());
    EXPECT_TRUE(Action(ID_REMOTE_NONE)->isChecked());
    EXPECT_FALSE(Action(ID_REMOTE_RS232)->isChecked());
    // Nothing to undo yet; the clipboard commands have no handler in this program.
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        EXPECT_FALSE(Action(id)->isEnabled());
}

TEST_F(ShellTest, ToolBarAndMenusOpenTheirWindows)
{
    Start();
    int controllers = 0;
    CKorvelerDoc* controllerDoc = nullptr;
    SerialLink* controllerLink = nullptr;
    // The Windows hooks replace the real windows. This one records its arguments, so the test can
    // see it receives the application's own document and link.
    app->Windows().openPresetController = [&](QWidget*, CKorvelerDoc& doc, SerialLink& link) {
        ++controllers;
        controllerDoc = &doc;
        controllerLink = &link;
    };
    // A port dialog whose port could be opened.
    app->Windows().choosePort = [](QWidget*, SerialLink& link, PortPreferences&) { link.SetConnectionType(1); };

    // The tool-bar button behind the action is clicked with the mouse, rather than the action
    // being triggered.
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
    // The timer must be queued before the trigger: the modal dialog runs its own event loop and
    // holds trigger() until it closes, and the timer fires inside that loop.
    QTimer::singleShot(50, [&] {
        if (auto* dialog = qobject_cast<CBuildPresetFile*>(QApplication::activeModalWidget())) {
            shown = dialog->windowTitle();
            dialog->reject();
        }
    });
    Action(ID_BUILD_PRESET_FILE)->trigger();
    EXPECT_EQ(shown, QStringLiteral("Select Presets for Build File"));
}

TEST_F(ShellTest, WindowPlaceAndMaximisedStateAreKeptBetweenRuns)
{
    Start();
    const QRect placed(37, 29, 640, 410);
    app->Frame()->setGeometry(placed);
    // The short wait lets the new geometry settle before Exit stores the placement.
    QTest::qWait(20);
    Exit();
    // The placement is stored as bytes; a non-empty value is all that is checked before the next
    // start reads it back.
    EXPECT_FALSE(Stored(QStringLiteral("Options/Window Placement")).toByteArray().isEmpty());

    Start();
    EXPECT_EQ(app->Frame()->geometry(), placed);
    // The maximised state is stored too: the third start comes up maximised.
    app->Frame()->showMaximized();
    QTest::qWait(20);
    Exit();

    Start();
    EXPECT_TRUE(app->Frame()->isMaximized());
}

// A document whose slot table points slot 4 at record 42, read through the
// program's own open. Records 0..9 are all still there, slot 4's own record
// (4) is simply listed nowhere.
class SlotHoleTest : public ShellTest {
protected:
    // Slot 4 is pointed at record 42 and the file is saved, then opened through the command line
    // like any user file.
    void StartWithHole()
    {
        CKorvelerDoc doc;
        doc.OnNewDocument();
        doc.SetName(0, "Front Fill");
        doc.presetOrder[4] = 42;
        path = dir.filePath(QStringLiteral("hole.kvx"));
        ASSERT_TRUE(doc.OnSaveDocument(path.toStdString()));
        Start({path});
        // The opened document keeps 42; it is not repaired on load.
        ASSERT_EQ(app->Doc().presetOrder[4], 42);
        // Opening it says once that its slot table is broken (record 4 is
        // in no slot); what follows is about slot 4 alone.
        ASSERT_EQ(prompt.Messages().size(), 1u);
        EXPECT_EQ(prompt.Messages()[0].detail, "the slot table does not name each preset once\n");
        // Cleared so each test counts only the messages its own actions cause.
        prompt.Clear();
    }
    // The message refusing slot 4, as the user reads it.
    static void ExpectRefusal(const RecordingPrompt::Message& m)
    {
        EXPECT_EQ(m.icon, MsgIcon::Warning);
        EXPECT_NE(m.text.find("P4 "), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("42"), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("no preset"), std::string::npos) << m.text;
    }
    QString path;
};

TEST_F(SlotHoleTest, TreeShowsTheSlotAsNoPresetAndDoubleClickOpensNoSheet)
{
    StartWithHole();
    CPearTree* tree = app->Frame()->Tree();
    EXPECT_EQ(tree->SlotItem(0)->text(0), QStringLiteral("Front Fill"));
    EXPECT_EQ(tree->SlotItem(4)->text(0), QStringLiteral("(no preset)"));
    // The empty slot cannot be renamed in the tree, while a real slot next to it can.
    EXPECT_FALSE(tree->SlotItem(4)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(tree->SlotItem(5)->flags() & Qt::ItemIsEditable);

    int sheets = 0;
    // The hook counts sheets instead of opening one.
    tree->SetOpenUnitSheet([&] { ++sheets; });
    const QRect r = tree->visualItemRect(tree->SlotItem(4));
    // The point lies past the icon, on the label. A click, then a double click, is what a user
    // does to open a sheet.
    const QPoint label(r.left() + tree->iconSize().width() + 10, r.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, label);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, label);
    // No sheet opens, and exactly one refusal is shown.
    EXPECT_EQ(sheets, 0);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    ExpectRefusal(prompt.Messages()[0]);
    // Nothing was made current in its place, and a real slot still opens.
    EXPECT_EQ(app->Doc().currentPreset, 0);
    const QRect r5 = tree->visualItemRect(tree->SlotItem(5));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(r5.left() + tree->iconSize().width() + 10, r5.center().y()));
    // A real slot still opens its sheet, and it adds no message.
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(prompt.Messages().size(), 1u);
}

TEST_F(SlotHoleTest, StoringTheSlotIsRefusedBeforeAnythingReachesThePort)
{
    StartWithHole();
    bool ran = false;
    // Queued before the trigger, since the sheet is modal and holds trigger() until it closes.
    QTimer::singleShot(50, [&] {
        auto* sheet = qobject_cast<CPresetControl*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        ran = true;
        QTreeWidget* list = sheet->StorePage()->List();
        EXPECT_EQ(list->topLevelItem(4)->text(0), QStringLiteral("P4 : (no preset)"));
        for (int row : {2, 4}) {
            const QRect r = list->visualItemRect(list->topLevelItem(row));
            // Clicks just inside the left edge of rows 2 and 4, the real slot beside the empty
            // one, before Store is pressed.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 9, r.center().y()));
        }
        QTest::mouseClick(sheet->StorePage()->StoreButton(), Qt::LeftButton);
        sheet->reject();
    });
    Action(ID_PRESET_CONTROLLER)->trigger();
    // ASSERT that the timer ran, so a sheet that never appeared fails here and not as a missing
    // message below.
    ASSERT_TRUE(ran);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    ExpectRefusal(prompt.Messages()[0]);
    // The port is never opened and the connection type stays 0, so the refusal comes before any
    // contact with the port.
    EXPECT_FALSE(app->Link().IsOpen());
    EXPECT_EQ(app->Link().ConnectionType(), 0);
}

TEST_F(SlotHoleTest, BuildingTheSlotIsRefusedBeforeAFileNameIsAsked)
{
    StartWithHole();
    bool ran = false;
    int fileChoices = 0;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<CBuildPresetFile*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ran = true;
        // The chooser counts calls; it stays at 0, which shows the refusal comes before any file
        // name is asked.
        dialog->SetFileChooser([&] {
            ++fileChoices;
            return QString();
        });
        EXPECT_EQ(dialog->List()->item(4)->text(), QStringLiteral("P4 : (no preset)"));
        dialog->List()->setFocus();
        dialog->List()->setCurrentRow(4);
        QTest::keyClick(dialog->List(), Qt::Key_Space);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("buildPresetFile")), Qt::LeftButton);
        // After the refusal the dialog stays open, so the user can make another choice.
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open for another choice";
        dialog->reject();
    });
    Action(ID_BUILD_PRESET_FILE)->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(fileChoices, 0);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    ExpectRefusal(prompt.Messages()[0]);
}

TEST_F(ShellTest, MainWindowScreenshot)
{
    const QString path = WriteDocument(QStringLiteral("shot.kvx"), "Main Hall");
    Start({path});
    app->Frame()->resize(1280, 900);
    app->Frame()->Tree()->setCurrentItem(app->Frame()->Tree()->SlotItem(0));
    QTest::qWait(50);
    // Only whether the image was saved is checked; the picture itself is not compared.
    EXPECT_TRUE(app->Frame()->grab().save(QStringLiteral("/tmp/korveler_main.png")));
}

// Start-up and the unit-type list, one row per behaviour.
struct StartCase {
    const char* name;
    // The `class StartRows` inside the parameter type declares the class before its definition
    // below, so the table and the fixture can refer to each other.
    void (*run)(class StartRows& t);
};

class StartRows : public ShellTest, public ::testing::WithParamInterface<StartCase> {
public:
    // Starts without waiting for the window; returns what InitInstance said.
    bool TryStart(const QStringList& args, IUserPrompt* boxes)
    {
        KorvelerAppOptions options;
        options.settingsFile = iniPath;
        options.prompt = boxes;
        options.showSplash = false;
        app = std::make_unique<CKorvelerApp>(options);
        return app->InitInstance(args);
    }
    using ShellTest::app;
    using ShellTest::dir;
    using ShellTest::prompt;
    using ShellTest::Start;
    using ShellTest::Store;
    using ShellTest::WriteDocument;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// A file named relative to the working directory goes into the document and
// the recent-file list with its absolute path.
void RelativeCommandLinePathIsMadeAbsolute(StartRows& t)
{
    const QString path = t.WriteDocument(QStringLiteral("relative.kvx"), "Relative");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(t.dir.path()));
    const bool started = t.TryStart({QStringLiteral("./relative.kvx")}, &t.prompt);
    // The working directory is restored before the ASSERT, so a failed start does not leave later
    // tests in the temporary directory.
    QDir::setCurrent(previous);
    ASSERT_TRUE(started);
    const std::string absolute = QFileInfo(path).absoluteFilePath().toStdString();
    EXPECT_EQ(t.app->Doc().GetPathName(), absolute);
    ASSERT_FALSE(t.app->RecentFiles().Entries().isEmpty());
    EXPECT_EQ(t.app->RecentFiles().Entries().first().toStdString(), absolute);
    EXPECT_EQ(t.app->Doc().GetName(0), "Relative");
}

// A named file that cannot be opened ends the program after its message;
// the recent list is not consulted instead.
void UnopenableCommandLineFileEndsTheProgram(StartRows& t)
{
    QFile bad(t.dir.filePath(QStringLiteral("bad.kvx")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a preset file");
    bad.close();
    const QString recent = t.WriteDocument(QStringLiteral("recent.kvx"), "Recent");
    t.Store(QStringLiteral("Recent File List/File1"), recent);
    // An unreadable file and a missing one each make the start return false, with exactly one new
    // message. The recent file is never loaded in their place.
    for (const QString& name : {QStringLiteral("bad.kvx"), QStringLiteral("missing.kvx")}) {
        const size_t before = t.prompt.Messages().size();
        EXPECT_FALSE(t.TryStart({t.dir.filePath(name)}, &t.prompt)) << name.toStdString();
        EXPECT_EQ(t.prompt.Messages().size(), before + 1) << name.toStdString();
        EXPECT_NE(t.app->Doc().GetName(0), "Recent");
        // The failed application is reset before the next file is tried.
        t.app.reset();
    }
}

// The unit-type list follows a load and the user's pick, not New, Save or
// Save As: after a start with no file it shows no unit type through them.
void UnitTypeListFollowsLoadsOnly(StartRows& t)
{
    const QString path = t.WriteDocument(QStringLiteral("typed.kvx"), "Typed");
    ASSERT_NO_FATAL_FAILURE(t.Start());
    QComboBox* list = t.app->Frame()->ToolBar()->UnitTypeList();
    ASSERT_EQ(list->currentIndex(), -1);
    t.app->OnFileNew();
    EXPECT_EQ(list->currentIndex(), -1) << "after New";
    // A path is set first, so Save has a name to write to.
    t.app->Doc().SetPathName(t.dir.filePath(QStringLiteral("saved.kvx")).toStdString());
    EXPECT_TRUE(t.app->OnFileSave());
    EXPECT_EQ(list->currentIndex(), -1) << "after Save";
    EXPECT_TRUE(t.app->OpenDocumentFile(path));
    EXPECT_EQ(list->currentIndex(), 0) << "after a load";
}

// The "File ... not Found" box at start has no owner window.
void NotFoundBoxAtStartHasNoOwner(StartRows& t)
{
    t.Store(QStringLiteral("Recent File List/File1"), t.dir.filePath(QStringLiteral("gone.kvx")));
    bool sawBox = false;
    QWidget* owner = nullptr;
    QString text;
    // With no prompt, a real QMessageBox appears, and this timer answers it with Ignore. If no box
    // is up at 50 ms it does nothing, and sawBox stays false.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        sawBox = true;
        owner = box->parentWidget();
        text = box->text();
        QAbstractButton* ignore = box->button(QMessageBox::Ignore);
        ASSERT_NE(ignore, nullptr);
        QTest::mouseClick(ignore, Qt::LeftButton);
    });
    ASSERT_TRUE(t.TryStart({}, nullptr));
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(text.endsWith(QStringLiteral("gone.kvx not Found"))) << text.toStdString();
}

// The name filters of the modal file dialog that `open` shows (it is
// cancelled).
QStringList FiltersOf(const std::function<void()>& open)
{
    QStringList filters;
    // Queued before open() for the same reason as the other modal dialogs; if no file dialog is up
    // when it fires, the result stays empty.
    QTimer::singleShot(50, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            dialog->reject();
        }
    });
    open();
    return filters;
}

// Every file dialog offers all files besides the program's own type.
void FileDialogsOfferAllFiles(StartRows& t)
{
    ASSERT_NO_FATAL_FAILURE(t.Start());
    const QStringList kvx{QStringLiteral("Korvel Files (*.kvx)"), QStringLiteral("All Files (*.*)")};
    EXPECT_EQ(FiltersOf([&] { t.app->OnFileOpen(); }), kvx) << "Open";
    EXPECT_EQ(FiltersOf([&] { t.app->OnFileSaveAs(); }), kvx) << "Save As";
    // The build-file chooser is called directly, with the frame as parent, and offers binaries
    // instead of documents.
    EXPECT_EQ(FiltersOf([&] { CBuildPresetFile::ChooseBuildFileName(t.app->Frame()); }),
              (QStringList{QStringLiteral("Binaries (*.bin)"), QStringLiteral("All Files (*.*)")}))
        << "build file";
}

// Answers the next message box with `button` and keeps its text.
void AnswerNextBox(QMessageBox::StandardButton button, QString& text)
{
    // `text` is captured by reference, so the caller's string must outlive the timer. A box must
    // be up when it fires, 50 ms later.
    QTimer::singleShot(50, [&text, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
}

// The build file's save dialog asks before creating a new file (No keeps
// the dialog open) as well as before replacing one.
void BuildFileDialogAsksBeforeCreatingAndReplacing(StartRows& t)
{
    ASSERT_NO_FATAL_FAILURE(t.Start());
    QFile old(t.dir.filePath(QStringLiteral("old.bin")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    struct Row {
        const char* file;
        QString firstQuestion;
        bool stillOpenAfterNo = false;
        QString secondQuestion;
    } rows[] = {{"fresh.bin", {}, false, {}}, {"old.bin", {}, false, {}}};
    for (Row& row : rows) {
        // Inside the file dialog, each Return opens a modal box, so the answer is queued just
        // before the key press. No must leave the file dialog open; Yes then accepts the name.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(t.dir.path());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->selectAll();
            QTest::keyClicks(name, QString::fromLatin1(row.file));
            AnswerNextBox(QMessageBox::No, row.firstQuestion);
            QTest::keyClick(name, Qt::Key_Return);
            row.stillOpenAfterNo = dialog->isVisible();
            AnswerNextBox(QMessageBox::Yes, row.secondQuestion);
            QTest::keyClick(name, Qt::Key_Return);
        });
        const QString chosen = CBuildPresetFile::ChooseBuildFileName(t.app->Frame());
        EXPECT_EQ(chosen, t.dir.filePath(QString::fromLatin1(row.file))) << row.file;
        EXPECT_TRUE(row.stillOpenAfterNo) << row.file;
        EXPECT_FALSE(row.firstQuestion.isEmpty()) << row.file;
        // The same question is asked both times, once for No and once for Yes.
        EXPECT_EQ(row.firstQuestion, row.secondQuestion) << row.file;
    }
    // A new file's question says it does not exist, and an existing file's question says it
    // already exists.
    EXPECT_TRUE(rows[0].firstQuestion.contains(QStringLiteral("does not exist")))
        << rows[0].firstQuestion.toStdString();
    EXPECT_TRUE(rows[1].firstQuestion.contains(QStringLiteral("already exists")))
        << rows[1].firstQuestion.toStdString();
}

// Each row's name becomes its test name through the generator below.
const StartCase kStartCases[] = {
    {"RelativeCommandLinePathIsMadeAbsolute", RelativeCommandLinePathIsMadeAbsolute},
    {"UnopenableCommandLineFileEndsTheProgram", UnopenableCommandLineFileEndsTheProgram},
    {"UnitTypeListFollowsLoadsOnly", UnitTypeListFollowsLoadsOnly},
    {"NotFoundBoxAtStartHasNoOwner", NotFoundBoxAtStartHasNoOwner},
    {"FileDialogsOfferAllFiles", FileDialogsOfferAllFiles},
    {"BuildFileDialogAsksBeforeCreatingAndReplacing", BuildFileDialogAsksBeforeCreatingAndReplacing},
};

// Every row runs its own function against this fixture.
TEST_P(StartRows, Behaves) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Rows, StartRows, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
