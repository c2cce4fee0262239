#pragma once
// The main window: menus, the tool bar with the unit-type list, the status
// bar, and the two panes side by side (preset tree, settings report).
//
// The window knows the document it shows, not the application: each command
// of its menus and tool bar is a signal, which the application connects to
// its handler.
#include <QMainWindow>
#include <QStringList>

#include <functional>

#include "document/document_base.h"

class CKorvelerDoc;
class SerialLink;
class CPearTree;
class CKorvelerView;
class CUnitToolBar;
class CUndoActions;
struct DisplayOptions;
class QAction;
class QMenu;
class QSplitter;

// A view of the document too: an update (also the unit type a connected
// unit reported) shows at once in the tool bar's unit-type list.
class CMainFrame : public QMainWindow, public IDocumentView {
    Q_OBJECT
public:
    // display: the program's display preferences, for the report and the unit sheet.
    CMainFrame(CKorvelerDoc& doc, SerialLink& link, DisplayOptions& display);
    ~CMainFrame() override;
    void OnDocumentUpdate(IDocumentView* sender) override;

    CPearTree* Tree() const { return m_tree; }
    CKorvelerView* View() const { return m_view; }
    CUnitToolBar* ToolBar() const { return m_toolBar; }
    QSplitter* Splitter() const { return m_splitter; }

    // Width of the tree pane in pixels (minimum 0).
    int TreeWidth() const;
    void SetTreeWidth(int pixels);

    // "<document title> - Korvel Preset Manager V" and the project version.
    void UpdateTitle();
    // Shows entries (paths, most recent first) as the numbered recent files.
    void UpdateRecentFileMenu(const QStringList& entries);
    void UpdateRemoteChecks();

    QAction* ActionById(int commandId) const;

    // Asked before the window closes; false keeps it open. Without one the
    // window closes.
    void SetCloseQuestion(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

signals:
    void FileNewCommand();
    void FileOpenCommand();
    void FileSaveCommand();
    void FileSaveAsCommand();
    void FileExportPdfCommand();
    void FileExportAllPdfCommand();
    void FilePrintCommand();
    void FilePrintPreviewCommand();
    void FilePrintSetupCommand();
    void AppAboutCommand();
    void PresetControllerCommand();
    void RemoteNoConnectionCommand();
    void RemoteRs232Command();
    void BuildPresetFileCommand();
    // A numbered recent file was chosen.
    void RecentFileCommand(const QString& path);
    // The File menu is about to open: the recent files are wanted.
    void RecentFilesWanted();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateFileActions();
    void CreateEditActions();
    void CreateUnitActions();
    void Bind(QAction* action, void (CMainFrame::*command)());
    void CreateMenus();
    void CreateStatusBar();
    void CreatePanes();
    QAction* NewAction(int id, const QString& text, const QKeySequence& key = {});

    CKorvelerDoc& m_doc;
    SerialLink& m_link;
    DisplayOptions& m_display;
    std::function<bool()> m_mayClose;
    CUnitToolBar* m_toolBar = nullptr;
    QSplitter* m_splitter = nullptr;
    CPearTree* m_tree = nullptr;
    int m_typeSeen = 0; // the unit type of the last document update
    CKorvelerView* m_view = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    QList<QAction*> m_recentActions;
    QList<QAction*> m_actions;
    CUndoActions* m_undoActions = nullptr;
};

// Command ids of the menus and the tool bar.
enum KorvelerCommand : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_PRESET_CONTROLLER = 32771,
    ID_REMOTE_NONE = 32772,
    ID_REMOTE_RS232 = 32773,
    ID_BUILD_PRESET_FILE = 32774,
    ID_UNIT_TYPE_LIST = 32780,
    ID_FILE_EXPORT_PDF = 32790,
    ID_EDIT_PRESET = 32791,
    ID_FILE_EXPORT_ALL_PDF = 32793,
};
