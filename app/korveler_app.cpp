/*
 * Runs the application object. The constructor wires the document's edits to the unit link's sink.
 * InitInstance reads the settings, builds the main window, connects its commands to the On...
 * handlers and opens a document, and ExitInstance writes the settings back. Open, Save and New
 * pass through SaveModified and end in AfterDocumentChange, which refreshes the title and the
 * recent-file menu. Every question goes through Prompt(), so a test's prompt replaces all message
 * boxes. A separate static path prints or exports a document without any window, using its own
 * document and view and an unconnected link.
 */
#include "app/korveler_app.h"

#include "comms/link_worker.h"

#include "app/about_dlg.h"
#include "app/app_hooks.h"
#include "app/edit_gesture_filter.h"
#include "app/korveler_view.h"
#include "app/main_frame.h"
#include "app/pear_tree.h"
#include "app/unit_tool_bar.h"
#include "base/user_prompt.h"
#include "comms/serial_link.h"
#include "comms/windows/build_preset_file.h"
#include "comms/windows/preset_control.h"
#include "comms/windows/rs232_port_dlg.h"
#include "comms/windows/unit_link_setup.h"
#include "controls/bitmaps.h"
#include "controls/display_palette.h"
#include "controls/file_filters.h"
#include "controls/program_settings.h"
#include "controls/splash_wnd.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "dsp/scales.h"
#include "editing/display_options.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QSplitter>

#include <cstdio>

// Each lambda passes its arguments on, in the order the called function takes them, to the preset
// sheet or to the port dialog.
KorvelerWindowHooks ProgramWindows()
{
    return {
        [](QWidget* parent, CKorvelerDoc& doc, SerialLink& link) { RunPresetController(doc, link, parent); },
        [](QWidget* parent, SerialLink& link, PortPreferences& preferences) {
            ChoosePort(link, preferences, 1, parent);
        },
    };
}

namespace {

const QString kFileFilter = WithAllFiles(QStringLiteral("Korvel Files (*.kvx)"));

// This program name is used by OpenProgramSettings both in a window run and in headless printing.
const QString kSettingsProgram = QStringLiteral("Korveler");

} // namespace

// Members are built in declaration order. m_settings can read m_options.settingsFile only because
// m_options is declared, and so moved into, before it.
CKorvelerApp::CKorvelerApp(KorvelerAppOptions options)
    : m_options(std::move(options)), m_settings(OpenProgramSettings(kSettingsProgram, m_options.settingsFile)),
      m_doc(std::make_unique<CKorvelerDoc>()), m_unitLink(std::make_unique<CProgramUnitLink>()),
      m_windows(ProgramWindows())
{
    // Every edit of the document goes to the unit through the program's link.
    m_doc->SetParamSink(&m_unitLink->Sink());
}

// The main window is destroyed before any other member. By declaration order alone it would
// outlive the gesture filter, the printer and the message-box prompt.
CKorvelerApp::~CKorvelerApp() { m_frame.reset(); }

SerialLink& CKorvelerApp::Link() { return m_unitLink->Link(); }

// The printer is created on first use, so a run that never prints builds none. Print, Preview,
// Setup and PDF export all share it, so a page setup chosen once applies to all of them.
QPrinter& CKorvelerApp::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

bool CKorvelerApp::InitInstance(const QStringList& args)
{
    // Every question of the program goes to one prompt: the message boxes,
    // or the one the options name.
    m_doc->SetPrompt(Prompt());
    Link().SetPrompt(Prompt());
    m_recent.Read(*m_settings);

    m_doc->SetUnitType(kUnitTypeKV200);
    ReadProgramSettings(*m_settings, Link(), m_prefs);
    m_portPreferences = ReadPortPreferences(*m_settings);
    ApplyPortPreferences(m_portPreferences, Link());
    // The command-line margin is set on the link only. m_portPreferences keeps the stored margin,
    // so ExitInstance writes that value back unchanged.
    if (m_options.replyMarginMs)
        Link().SetReplyMarginMs(*m_options.replyMarginMs);
    // A view switched on the graph is kept at once, as the user chose it.
    m_prefs.display.viewsChanged = [this] { WriteGraphViews(*m_settings, m_prefs.display.views); };

    // A new, untitled document and the main window; then the document named
    // on the command line, if any.
    if (!m_doc->OnNewDocument())
        return false;
    // The first document starts untitled and unmodified, so closing at once asks no save question.
    m_doc->SetPathName(std::string());
    m_doc->SetModifiedFlag(false);
    // The frame takes the document, the link and the display options, so it is built only after
    // the settings have been read into them.
    m_frame = std::make_unique<CMainFrame>(*m_doc, Link(), m_prefs.display);
    ConnectFrame();
    // One drag or one field typed into is one undo step, in every window.
    if (!m_gestureFilter) {
        m_gestureFilter = std::make_unique<CEditGestureFilter>(*m_doc);
        qApp->installEventFilter(m_gestureFilter.get());
    }
    // From here on the message boxes are owned by the main window. ReopenLastDocument clears this
    // owner for its own box and then restores it.
    m_messageBoxes.SetOwner(m_frame.get());
    m_doc->UpdateAllViews(nullptr);
    // The document and the recent-file list keep the absolute path, so that
    // a later start from another directory finds the file again.
    const QString commandFile =
        args.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(args.first()).absoluteFilePath());
    // A named file that cannot be opened ends the program (the open has said why).
    if (!commandFile.isEmpty() && !OpenDocumentFile(commandFile))
        return false;

    if (m_options.showSplash) {
        auto* splash = new CSplashWnd(kSplashBitmapId, 5000);
        // Only a failed Create frees the splash here. Once created, it is left alive.
        if (!splash->Create())
            delete splash;
    }

    // The last document is reopened only when no file was named. A named file that failed to open
    // has already made start-up return false.
    if (commandFile.isEmpty())
        ReopenLastDocument();

    // Where the last run left the window; the first run takes three
    // quarters of the screen, centred.
    RestoreWindowPlacement(*m_frame, *m_settings);
    if (m_options.showWindow)
        m_frame->show();

    (void)DisplayPalette();

    m_frame->SetTreeWidth(m_prefs.splitPos);
    // Every run starts unconnected, whatever the last one ended with.
    Link().SetConnectionType(0);
    // The Remote menu's checks and the title are refreshed after the connection type has been
    // reset.
    m_frame->UpdateRemoteChecks();
    m_frame->UpdateTitle();
    return true;
}

// Only the newest recent file is tried. The box repeats while the answer is Retry and the file is
// still missing. Abort or Ignore gives up without opening, and a Retry that finds the file opens
// it.
void CKorvelerApp::ReopenLastDocument()
{
    if (m_recent.Entries().isEmpty())
        return;
    const QString path = m_recent.Entries().first();
    bool exists = QFileInfo::exists(path);
    // The box comes before the main window is shown: it has no owner.
    m_messageBoxes.SetOwner(nullptr);
    while (!exists) {
        const MsgAnswer answer = AskUser(Prompt(), ("File " + path + " not Found").toStdString(), MsgIcon::Warning,
                                         MsgButtons::AbortRetryIgnore);
        if (answer != MsgAnswer::Retry)
            break;
        exists = QFileInfo::exists(path);
    }
    m_messageBoxes.SetOwner(m_frame.get());
    if (exists)
        OpenDocumentFile(path);
}

// The tree width is taken from the window before writing, so the next run starts with the width
// this one left. With no frame, the width read at start-up is written back.
void CKorvelerApp::ExitInstance()
{
    if (m_frame) {
        m_prefs.splitPos = m_frame->TreeWidth();
        SaveWindowPlacement(*m_frame, *m_settings);
    }
    WriteProgramSettings(*m_settings, Link(), m_prefs);
    WritePortPreferences(*m_settings, m_portPreferences);
    m_recent.Write(*m_settings);
}

bool CKorvelerApp::IsHeadlessPrint(const QStringList& args)
{
    if (args.isEmpty())
        return false;
    const QString& first = args.first();
    return first == QLatin1String("--print") || first == QLatin1String("/p") ||
           first == QLatin1String("--print-to-pdf");
}

// Argument positions depend on the form. For "--print-to-pdf out.pdf a.kvx", the PDF path is
// args[1] and the file is args[2]. For "--print a.kvx" or "/p a.kvx", the file is args[1].
// QStringList::value gives an empty string past the end, so any missing argument leads to exit
// code 2.
int CKorvelerApp::RunHeadlessPrint(const QStringList& args)
{
    const bool toPdf = args.value(0) == QLatin1String("--print-to-pdf");
    const QString pdfPath = toPdf ? args.value(1) : QString();
    const QString file = args.value(toPdf ? 2 : 1);
    if (file.isEmpty() || (toPdf && pdfPath.isEmpty())) {
        std::fprintf(stderr, "usage: korveler --print FILE.kvx | --print-to-pdf OUT.pdf FILE.kvx\n");
        return 2;
    }
    // No window: the document has no prompt, so problems go to stderr.
    // Printing talks to no unit: the link values of the settings go nowhere.
    SerialLink noLink;
    ProgramSettings prefs;
    // The settings are read only for the view's display options. No settings file from the options
    // is passed, and the link values land in noLink.
    ReadProgramSettings(*OpenProgramSettings(kSettingsProgram), noLink, prefs);

    CKorvelerDoc doc;
    doc.OnNewDocument();
    if (!doc.OnOpenDocument(file.toStdString()))
        return 1;
    CKorvelerView view(doc, prefs.display);
    if (toPdf) {
        // The headless PDF always uses A4 portrait with 10 mm margins, whatever a printer setup
        // says.
        const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                 QPageLayout::Millimeter);
        std::string reason;
        if (!view.ExportPdf(pdfPath, layout, reason)) {
            std::fprintf(stderr, "Failed to write %s: %s.\n", pdfPath.toLocal8Bit().constData(), reason.c_str());
            return 1;
        }
        return 0;
    }
    if (QPrinterInfo::defaultPrinter().isNull()) {
        std::fprintf(stderr, "No default printer\n");
        return 1;
    }
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(doc.GetTitle()));
    return view.PrintTo(printer) ? 0 : 1;
}

// An unmodified document passes straight through. Yes returns the save's own result, so a
// cancelled Save As also stops the caller. Cancel, or any other answer, returns false.
bool CKorvelerApp::SaveModified()
{
    if (!m_doc->IsModified())
        return true;
    const std::string shown = m_doc->GetPathName().empty() ? m_doc->GetTitle() : m_doc->GetPathName();
    switch (AskUser(Prompt(), "Save changes to " + shown + "?", MsgIcon::Warning, MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes: return OnFileSave();
    case MsgAnswer::No: return true;
    default: return false;
    }
}

void CKorvelerApp::AfterDocumentChange()
{
    // The unit-type list is not touched here: it follows a load and the
    // user's own pick only, not New, Save or Save As.
    if (!m_frame)
        return;
    m_frame->UpdateTitle();
    m_frame->UpdateRecentFileMenu(m_recent.Entries());
}

// RecentFilesWanted rebuilds the menu from the list when the window asks for it. The close
// question makes closing the main window go through SaveModified, which can refuse the close.
void CKorvelerApp::ConnectFrame()
{
    CMainFrame* frame = m_frame.get();
    connect(frame, &CMainFrame::FileNewCommand, this, &CKorvelerApp::OnFileNew);
    connect(frame, &CMainFrame::FileOpenCommand, this, &CKorvelerApp::OnFileOpen);
    connect(frame, &CMainFrame::FileSaveCommand, this, &CKorvelerApp::OnFileSave);
    connect(frame, &CMainFrame::FileSaveAsCommand, this, &CKorvelerApp::OnFileSaveAs);
    connect(frame, &CMainFrame::FileExportPdfCommand, this, &CKorvelerApp::OnFileExportPdf);
    connect(frame, &CMainFrame::FileExportAllPdfCommand, this, &CKorvelerApp::OnFileExportAllPdf);
    connect(frame, &CMainFrame::FilePrintCommand, this, &CKorvelerApp::OnFilePrint);
    connect(frame, &CMainFrame::FilePrintPreviewCommand, this, &CKorvelerApp::OnFilePrintPreview);
    connect(frame, &CMainFrame::FilePrintSetupCommand, this, &CKorvelerApp::OnFilePrintSetup);
    connect(frame, &CMainFrame::AppAboutCommand, this, &CKorvelerApp::OnAppAbout);
    connect(frame, &CMainFrame::PresetControllerCommand, this, &CKorvelerApp::OnPresetController);
    connect(frame, &CMainFrame::RemoteNoConnectionCommand, this, &CKorvelerApp::OnRemoteNoConnection);
    connect(frame, &CMainFrame::RemoteRs232Command, this, &CKorvelerApp::OnRemoteRs232);
    connect(frame, &CMainFrame::BuildPresetFileCommand, this, &CKorvelerApp::OnBuildPresetFile);
    connect(frame, &CMainFrame::RecentFileCommand, this, &CKorvelerApp::OpenDocumentFile);
    connect(frame, &CMainFrame::RecentFilesWanted, this,
            [this, frame] { frame->UpdateRecentFileMenu(m_recent.Entries()); });
    connect(frame->ToolBar(), &CUnitToolBar::UnitTypePicked, this, &CKorvelerApp::OnUnitTypePicked);
    frame->SetCloseQuestion([this] { return SaveModified(); });
}

// A failed open drops the path from the recent list, so a vanished file is not offered again. The
// views are updated either way, but the tool bar's unit-type list follows the document only after
// a successful load.
bool CKorvelerApp::DoOpen(const QString& path)
{
    const bool ok = m_doc->OnOpenDocument(path.toStdString());
    if (ok)
        m_recent.Add(path);
    else
        m_recent.Remove(path);
    m_doc->UpdateAllViews(nullptr);
    if (ok && m_frame)
        m_frame->ToolBar()->SyncUnitTypeList(m_doc->UnitType());
    AfterDocumentChange();
    return ok;
}

// The path is compared as an exact string, so the same file spelled another way counts as a
// different document. OK on the reload question clears the modified flag first, so DoOpen does not
// ask to save.
bool CKorvelerApp::OpenDocumentFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (m_doc->GetPathName() == path.toStdString()) {
        if (AskUser(Prompt(), "Reload Original Settings ?", MsgIcon::Question, MsgButtons::OkCancel) == MsgAnswer::Ok) {
            // Reading the file again drops the edits without asking to save them.
            m_doc->SetModifiedFlag(false);
            return DoOpen(path);
        }
        return true; // already the open document: the edits stay
    }
    // Any other file asks first about the current document's edits, and a cancel leaves it open.
    if (!SaveModified())
        return false;
    return DoOpen(path);
}

void CKorvelerApp::OnFileNew()
{
    if (!SaveModified())
        return;
    m_doc->OnNewDocument();
    m_doc->SetPathName(std::string());
    m_doc->SetModifiedFlag(false);
    m_doc->UpdateAllViews(nullptr);
    AfterDocumentChange();
}

void CKorvelerApp::OnFileOpen()
{
    // A cancelled dialog returns an empty path, and nothing is opened.
    const QString path = QFileDialog::getOpenFileName(m_frame.get(), QStringLiteral("Open"), QString(), kFileFilter);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

// Used after a save and after a unit-type rename. The path becomes the document's name and moves
// to the front of the recent list.
void CKorvelerApp::SetDocumentPath(const QString& path)
{
    m_doc->SetPathName(path.toStdString());
    m_recent.Add(path);
    AfterDocumentChange();
}

// A failed save leaves the document's path and the recent list as they were.
bool CKorvelerApp::DoSave(const QString& path)
{
    if (!m_doc->OnSaveDocument(path.toStdString()))
        return false;
    SetDocumentPath(path);
    return true;
}

bool CKorvelerApp::OnFileSave()
{
    // An untitled document has no path to save to, so Save turns into Save As.
    if (m_doc->GetPathName().empty())
        return OnFileSaveAs();
    return DoSave(QString::fromStdString(m_doc->GetPathName()));
}

bool CKorvelerApp::OnFileSaveAs()
{
    // An untitled document is offered under the document type's new-file name.
    const QString proposed =
        m_doc->GetPathName().empty() ? QStringLiteral("Korvel.kvx") : QString::fromStdString(m_doc->GetPathName());
    QString path = QFileDialog::getSaveFileName(m_frame.get(), QStringLiteral("Save As"), proposed, kFileFilter);
    if (path.isEmpty())
        return false;
    // A name typed without an extension gets ".kvx", so "rack" becomes "rack.kvx", while
    // "rack.old" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".kvx");
    return DoSave(path);
}

void CKorvelerApp::OnFilePrint()
{
    QPrintDialog dialog(&Printer(), m_frame.get());
    // The page range is fixed at 1..1. The view is printed to the shared printer only when the
    // dialog is accepted, so the settings chosen there are kept.
    dialog.setMinMax(1, 1);
    if (dialog.exec() == QDialog::Accepted)
        m_frame->View()->PrintTo(Printer());
}

void CKorvelerApp::OnFilePrintPreview()
{
    QPrintPreviewDialog preview(&Printer(), m_frame.get());
    // The preview redraws through paintRequested, which hands the preview's own printer to the
    // view each time.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { m_frame->View()->PrintTo(*printer); });
    preview.exec();
}

void CKorvelerApp::OnFilePrintSetup()
{
    QPageSetupDialog dialog(&Printer(), m_frame.get());
    dialog.exec();
}

void CKorvelerApp::OnFileExportPdf()
{
    ExportPdfAs(QStringLiteral("Export PDF"), QString(), ReportPages::CurrentPreset);
}

void CKorvelerApp::OnFileExportAllPdf()
{
    ExportPdfAs(QStringLiteral("Export All Presets to PDF"), QStringLiteral(" All Presets"), ReportPages::AllPresets);
}

void CKorvelerApp::ExportPdfAs(const QString& title, const QString& suffix, ReportPages pages)
{
    const QString document = QString::fromStdString(m_doc->GetPathName());
    // For the document "/d/show.kvx" with the suffix " All Presets", the proposal is "/d/show All
    // Presets.pdf". An untitled document gets "Korvel All Presets.pdf" with no folder.
    const QString proposed = document.isEmpty()
                                 ? QStringLiteral("Korvel") + suffix + QStringLiteral(".pdf")
                                 : QFileInfo(document).path() + QLatin1Char('/') +
                                       QFileInfo(document).completeBaseName() + suffix + QStringLiteral(".pdf");
    QString path =
        QFileDialog::getSaveFileName(m_frame.get(), title, proposed, WithAllFiles(QStringLiteral("PDF Files (*.pdf)")));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    std::string reason;
    // The export takes the shared printer's page layout, so a page setup chosen earlier shapes the
    // PDF.
    if (!m_frame->View()->ExportPdf(path, Printer().pageLayout(), reason, pages))
        AskUser(Prompt(), "Failed to write " + path.toStdString() + ".\n" + reason + ".", MsgIcon::Warning);
}

void CKorvelerApp::OnAppAbout()
{
    CAboutDlg dialog(m_frame.get());
    dialog.exec();
}

// "(2)" goes before the first ".KVX" found in any letter case, so "Show.kvx" becomes "Show(2).kvx"
// and a second switch gives "Show(2)(2).kvx". A path without ".kvx", such as an untitled
// document's empty one, comes back unchanged.
QString CKorvelerApp::SwitchedUnitTypePath(const QString& path)
{
    const int p = path.toUpper().indexOf(QStringLiteral(".KVX"));
    if (p < 0)
        return path;
    QString renamed = path;
    renamed.insert(p, QStringLiteral("(2)"));
    return renamed;
}

void CKorvelerApp::OnUnitTypePicked(int index)
{
    if (AskUser(Prompt(), "Switch Unit Type?\n\nLimter settings may need to be changed.", MsgIcon::Question,
                MsgButtons::OkCancel) == MsgAnswer::Ok) {
        if (index == 0)
            m_doc->SetUnitType(kUnitTypeKV200);
        else if (index == 1)
            m_doc->SetUnitType(kUnitTypeKV300);
        // The switched document gets a name of its own, so the file of the
        // other unit type is not overwritten by the next Save.
        const QString path = QString::fromStdString(m_doc->GetPathName());
        const QString renamed = SwitchedUnitTypePath(path);
        if (renamed != path)
            SetDocumentPath(renamed);
        // The switch counts as an edit even when no rename happened.
        m_doc->SetModifiedFlag(true);
        // Undo does not give the other unit type its settings back.
        m_doc->History().Clear(false);
    }
    // The list is synced after either answer, so a cancelled pick puts the list back to the
    // document's unit type.
    m_frame->ToolBar()->SyncUnitTypeList(m_doc->UnitType());
}

void CKorvelerApp::OnRemoteNoConnection()
{
    // The port is closed and the link set to type 0 and off line inside one LinkHold scope. The
    // menu checks are refreshed after that.
    LinkHold hold(Link());
    Link().ClosePort();
    Link().SetConnectionType(0);
    Link().SetOnline(false);
    m_frame->UpdateRemoteChecks();
}

void CKorvelerApp::OnRemoteRs232()
{
    // With an empty slot no dialog opens, but the Remote checks are still refreshed from the link.
    if (m_windows.choosePort)
        m_windows.choosePort(m_frame.get(), Link(), m_portPreferences);
    m_frame->UpdateRemoteChecks();
}

void CKorvelerApp::OnPresetController()
{
    if (m_windows.openPresetController)
        m_windows.openPresetController(m_frame.get(), *m_doc, Link());
}

void CKorvelerApp::OnBuildPresetFile()
{
    // The dialog is modal and works on the open document.
    CBuildPresetFile dialog(*m_doc, m_frame.get());
    dialog.exec();
}
