#pragma once
// The application object: start-up and exit, the settings kept between runs,
// the one document and the main window, and the document commands (New,
// Open with its reload question, Save, Save As, recent files, printing, the
// unit-type switch, the Remote and Build menus).
#include "app/app_hooks.h"
#include "app/app_settings.h"
#include "app/message_prompt.h"
#include "controls/port_preferences.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CEditGestureFilter;
enum class ReportPages;
class CKorvelerDoc;
class CMainFrame;
class CProgramUnitLink;
class SerialLink;
class IUserPrompt;
class QPrinter;
class QSettings;

struct KorvelerAppOptions {
    // An INI file to keep the settings in; empty: the usual place (the
    // user's own settings, or KORVEL_SETTINGS_DIR, controls/program_settings.h).
    QString settingsFile;
    // Questions go to this prompt instead of message boxes (tests script them).
    IUserPrompt* prompt = nullptr;
    bool showSplash = true;
    bool showWindow = true;
    // --reply-margin MS: the margin of this run, in place of the one kept in
    // the settings (which it does not change).
    std::optional<int> replyMarginMs;
};

class CKorvelerApp : public QObject {
    Q_OBJECT
public:
    explicit CKorvelerApp(KorvelerAppOptions options = {});
    ~CKorvelerApp() override;

    // Start-up; args are the command-line arguments after the program name.
    // False when the program cannot start.
    bool InitInstance(const QStringList& args);
    // Writes the settings and the recent-file list back.
    void ExitInstance();

    // The command-line forms that print without a window:
    //   --print FILE.kvx              (also the shell's /p FILE.kvx) to the default printer
    //   --print-to-pdf OUT.pdf FILE.kvx
    // IsHeadlessPrint: args name one of them. RunHeadlessPrint prints and
    // returns the process exit code: 0 printed; 1 the document could not be
    // read, there is no default printer, or the printout or PDF failed; 2 the
    // arguments are incomplete.
    static bool IsHeadlessPrint(const QStringList& args);
    static int RunHeadlessPrint(const QStringList& args);

    CKorvelerDoc& Doc() { return *m_doc; }
    // The program's link to the unit; every edit goes to the unit through it
    // while it is on line.
    SerialLink& Link();
    CMainFrame* Frame() const { return m_frame.get(); }
    QSettings& Settings() { return *m_settings; }
    CRecentFileList& RecentFiles() { return m_recent; }
    // The network entry and reply margin of the port dialog, kept in "Options".
    PortPreferences& PortChoice() { return m_portPreferences; }
    // The preferences read at start-up and written back at exit.
    ProgramSettings& Preferences() { return m_prefs; }
    QPrinter& Printer();
    // The windows of the unit link the commands open: the program's own from
    // the start; a test puts stand-ins into its app's slots.
    KorvelerWindowHooks& Windows() { return m_windows; }
    // Where the program asks the user: the options' prompt, else message boxes.
    IUserPrompt* Prompt() { return m_options.prompt ? m_options.prompt : &m_messageBoxes; }

    // The open-document operation behind every open request: asks
    // "Reload Original Settings ?" when path is the open document.
    bool OpenDocumentFile(const QString& path);
    // Asks "Save changes to %1?" for a modified document; false when the user cancels.
    bool SaveModified();

    // Commands.
    void OnFileNew();
    void OnFileOpen();
    bool OnFileSave();
    bool OnFileSaveAs();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    void OnFileExportPdf();
    void OnFileExportAllPdf();
    // The save dialog for a PDF named after the document with suffix, then
    // the export; a failure is told with its reason.
    void ExportPdfAs(const QString& title, const QString& suffix, ReportPages pages);
    void OnAppAbout();
    void OnUnitTypePicked(int index);
    void OnRemoteNoConnection();
    void OnRemoteRs232();
    void OnPresetController();
    void OnBuildPresetFile();

    // The unit-type switch renames a document "x.kvx" to "x(2).kvx".
    static QString SwitchedUnitTypePath(const QString& path);

private:
    bool DoOpen(const QString& path);
    bool DoSave(const QString& path);
    void SetDocumentPath(const QString& path);
    void AfterDocumentChange();
    // The main window's commands to their handlers.
    void ConnectFrame();
    void ReopenLastDocument();

    KorvelerAppOptions m_options;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<CKorvelerDoc> m_doc;
    std::unique_ptr<CProgramUnitLink> m_unitLink;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<CEditGestureFilter> m_gestureFilter;
    CMessageBoxPrompt m_messageBoxes;
    CRecentFileList m_recent;
    PortPreferences m_portPreferences;
    ProgramSettings m_prefs;
    KorvelerWindowHooks m_windows;
};
