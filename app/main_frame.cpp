/*
 * Builds the main window around one document, one serial link and the display options: a toolbar,
 * menus, a status bar, and a splitter holding the preset tree and the report view. Every action
 * carries its command id in its data and is collected in m_actions, so the toolbar and the menus
 * later fetch actions by id. Because of that lookup, the actions must exist before the toolbar
 * buttons and the menus are built. The frame registers as a document view but reacts only when the
 * unit type changes. Closing the window first consults the m_mayClose callback, if one is set.
 */
#include "app/main_frame.h"

#include "app/app_hooks.h"
#include "app/app_icons.h"
#include "app/app_settings.h"
#include "app/korveler_view.h"
#include "app/pear_tree.h"
#include "app/unit_tool_bar.h"
#include "comms/serial_link.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "editing/undo_actions.h"
#include "editing/unit_sheet.h"
#include "korvel_version.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>

CMainFrame::CMainFrame(CKorvelerDoc& doc, SerialLink& link, DisplayOptions& display)
    : m_doc(doc), m_link(link), m_display(display)
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(MakeAppIcon());
    // Must come first: AddButtons and CreateMenus look actions up by id, and an id not yet created
    // yields nullptr.
    CreateActions();
    m_toolBar = new CUnitToolBar(this);
    m_toolBar->AddButtons(ActionById(ID_FILE_NEW), ActionById(ID_FILE_OPEN), ActionById(ID_FILE_SAVE),
                          ActionById(ID_EDIT_CUT), ActionById(ID_EDIT_COPY), ActionById(ID_EDIT_PASTE),
                          ActionById(ID_FILE_PRINT), ActionById(ID_APP_ABOUT), ActionById(ID_PRESET_CONTROLLER));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // Runs after the toolbar exists, because the View menu takes the toolbar's toggleViewAction.
    CreateMenus();
    CreateStatusBar();
    CreatePanes();
    UpdateTitle();
    // Records the type at construction, so OnDocumentUpdate ignores every update until the type
    // differs from this one.
    m_typeSeen = m_doc.UnitType();
    m_doc.AddView(this);
}

CMainFrame::~CMainFrame() { m_doc.RemoveView(this); }

// Called for every document update, whoever sent it; the sender is not looked at.
void CMainFrame::OnDocumentUpdate(IDocumentView*)
{
    // Only a change of type moves the list: until a load or a unit sets one,
    // the list shows none, as at start.
    if (m_doc.UnitType() == m_typeSeen)
        return;
    m_typeSeen = m_doc.UnitType();
    m_toolBar->SyncUnitTypeList(m_typeSeen);
}

// The id stored in the action's data is what ActionById matches. The frame is the action's parent.
// An empty key sequence leaves the action without a shortcut.
QAction* CMainFrame::NewAction(int id, const QString& text, const QKeySequence& key)
{
    auto* action = new QAction(text, this);
    action->setData(id);
    if (!key.isEmpty())
        action->setShortcut(key);
    m_actions << action;
    return action;
}

// Linear search that returns the first action whose data equals the id, or nullptr when no action
// carries it.
QAction* CMainFrame::ActionById(int commandId) const
{
    for (QAction* a : m_actions)
        if (a->data().toInt() == commandId)
            return a;
    return nullptr;
}

// Connects triggered to a member that takes no arguments; the checked flag that triggered passes
// is dropped.
void CMainFrame::Bind(QAction* action, void (CMainFrame::*command)())
{
    connect(action, &QAction::triggered, this, command);
}

void CMainFrame::CreateActions()
{
    CreateFileActions();
    CreateEditActions();
    CreateUnitActions();
}

void CMainFrame::CreateFileActions()
{
    QAction* a = NewAction(ID_FILE_NEW, QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    a->setIcon(MakeToolIcon(ToolIcon::New));
    a->setStatusTip(QStringLiteral("Create a new document"));
    Bind(a, &CMainFrame::FileNewCommand);
    a = NewAction(ID_FILE_OPEN, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    a->setIcon(MakeToolIcon(ToolIcon::Open));
    a->setStatusTip(QStringLiteral("Open an existing document"));
    Bind(a, &CMainFrame::FileOpenCommand);
    a = NewAction(ID_FILE_SAVE, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    a->setIcon(MakeToolIcon(ToolIcon::Save));
    a->setStatusTip(QStringLiteral("Save the active document"));
    Bind(a, &CMainFrame::FileSaveCommand);
    a = NewAction(ID_FILE_SAVE_AS, QStringLiteral("Save &As..."));
    a->setStatusTip(QStringLiteral("Save the active document with a new name"));
    Bind(a, &CMainFrame::FileSaveAsCommand);
    a = NewAction(ID_FILE_EXPORT_PDF, QStringLiteral("Export P&DF..."));
    a->setStatusTip(QStringLiteral("Write the settings report to a PDF file"));
    Bind(a, &CMainFrame::FileExportPdfCommand);
    a = NewAction(ID_FILE_EXPORT_ALL_PDF, QStringLiteral("Export &All Presets to PDF..."));
    a->setStatusTip(QStringLiteral("Write every preset's settings report to one PDF file, a page each"));
    Bind(a, &CMainFrame::FileExportAllPdfCommand);
    a = NewAction(ID_FILE_PRINT, QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    a->setIcon(MakeToolIcon(ToolIcon::Print));
    a->setStatusTip(QStringLiteral("Print the active document"));
    Bind(a, &CMainFrame::FilePrintCommand);
    a = NewAction(ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"));
    a->setStatusTip(QStringLiteral("Display full pages"));
    Bind(a, &CMainFrame::FilePrintPreviewCommand);
    a = NewAction(ID_FILE_PRINT_SETUP, QStringLiteral("P&rint Setup..."));
    a->setStatusTip(QStringLiteral("Change the printer and printing options"));
    Bind(a, &CMainFrame::FilePrintSetupCommand);
    a = NewAction(ID_APP_EXIT, QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    a->setStatusTip(QStringLiteral("Quit the application; prompts to save documents"));
    // Exit goes through close(), so it meets the same m_mayClose check in closeEvent as the
    // window's close button.
    connect(a, &QAction::triggered, this, [this] { close(); });
}

void CMainFrame::CreateEditActions()
{
    // Undo and Redo step through the document's history; the clipboard
    // commands have no handler in this program and stay disabled.
    m_undoActions = new CUndoActions(m_doc, this);
    // Tagging Undo and Redo and adding them to m_actions lets CreateMenus find them by id like the
    // rest.
    m_undoActions->UndoAction()->setData(int(ID_EDIT_UNDO));
    m_undoActions->RedoAction()->setData(int(ID_EDIT_REDO));
    m_actions << m_undoActions->UndoAction() << m_undoActions->RedoAction();

    const struct {
        int id;
        const char* text;
        QKeySequence key;
        bool icon;
        ToolIcon kind;
    } edits[] = {
        {ID_EDIT_CUT, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), true, ToolIcon::Cut},
        {ID_EDIT_COPY, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), true, ToolIcon::Copy},
        {ID_EDIT_PASTE, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), true, ToolIcon::Paste},
    };
    for (const auto& e : edits) {
        QAction* a = NewAction(e.id, QString::fromLatin1(e.text), e.key);
        if (e.icon)
            a->setIcon(MakeToolIcon(e.kind));
        // Every entry of the table ends up here, disabled, with no handler connected.
        a->setEnabled(false);
    }
}

void CMainFrame::CreateUnitActions()
{
    QAction* a = NewAction(ID_APP_ABOUT, QStringLiteral("&About Korveler..."));
    a->setIcon(MakeToolIcon(ToolIcon::About));
    a->setStatusTip(QStringLiteral("Display program information, version number and copyright"));
    Bind(a, &CMainFrame::AppAboutCommand);
    a = NewAction(ID_PRESET_CONTROLLER, QStringLiteral("Preset &Controller..."));
    a->setIcon(MakeToolIcon(ToolIcon::PresetController));
    a->setToolTip(QStringLiteral("Preset Controller"));
    a->setStatusTip(QStringLiteral("Preset Controller"));
    Bind(a, &CMainFrame::PresetControllerCommand);
    a = NewAction(ID_REMOTE_NONE, QStringLiteral("&No Connection"));
    // The check marks of the two remote actions are set from the link's connection type by
    // UpdateRemoteChecks each time the Remote menu opens. A click alone therefore does not decide
    // the mark shown next time.
    a->setCheckable(true);
    Bind(a, &CMainFrame::RemoteNoConnectionCommand);
    a = NewAction(ID_REMOTE_RS232, QStringLiteral("&RS232"));
    a->setCheckable(true);
    Bind(a, &CMainFrame::RemoteRs232Command);
    a = NewAction(ID_BUILD_PRESET_FILE, QStringLiteral("&Build Preset File"));
    a->setStatusTip(QStringLiteral("Build a Preset File"));
    Bind(a, &CMainFrame::BuildPresetFileCommand);
    // The keyboard's way to the sheet a double click on a preset opens.
    a = NewAction(ID_EDIT_PRESET, QStringLiteral("Edit &Preset Settings..."));
    a->setStatusTip(QStringLiteral("Open the settings of the preset selected in the tree"));
    connect(a, &QAction::triggered, this, [this] {
        // m_tree stays null until CreatePanes has run, so a trigger before that does nothing.
        if (m_tree)
            m_tree->OpenCurrentSheet();
    });
}

void CMainFrame::CreateMenus()
{
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS})
        m_fileMenu->addAction(ActionById(id));
    m_fileMenu->addSeparator();
    for (int id :
         {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, ID_FILE_EXPORT_PDF, ID_FILE_EXPORT_ALL_PDF})
        m_fileMenu->addAction(ActionById(id));
    // Kept so that UpdateRecentFileMenu can hide this separator when there are no recent files.
    m_recentSeparator = m_fileMenu->addSeparator();
    // A fixed pool of hidden actions. The lambda reads the path from data at trigger time, so
    // refilling the pool retargets the actions without reconnecting them.
    for (int i = 0; i < kRecentFileCount; ++i) {
        auto* recent = new QAction(this);
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this,
                [this, recent] { emit RecentFileCommand(recent->data().toString()); });
        m_recentActions << recent;
        m_fileMenu->addAction(recent);
    }
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(ActionById(ID_APP_EXIT));
    // Each time the File menu is about to open, the signal asks the owner to refill the list
    // through UpdateRecentFileMenu.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &CMainFrame::RecentFilesWanted);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    for (int id : {ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) {
        edit->addAction(ActionById(id));
        // Separates the undo history from the clipboard commands.
        if (id == ID_EDIT_REDO)
            edit->addSeparator();
    }
    edit->addSeparator();
    edit->addAction(ActionById(ID_EDIT_PRESET));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* toolbar = m_toolBar->toggleViewAction();
    toolbar->setText(QStringLiteral("&Toolbar"));
    // Gives the toolbar's own toggle action an id, so it can be found the same way as the created
    // actions.
    toolbar->setData(int(ID_VIEW_TOOLBAR));
    m_actions << toolbar;
    view->addAction(toolbar);
    QAction* status = NewAction(ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"));
    status->setCheckable(true);
    status->setChecked(true);
    connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    view->addAction(status);

    QMenu* remote = menuBar()->addMenu(QStringLiteral("&Remote"));
    remote->addAction(ActionById(ID_REMOTE_NONE));
    remote->addAction(ActionById(ID_REMOTE_RS232));
    remote->addSeparator();
    remote->addAction(ActionById(ID_PRESET_CONTROLLER));
    connect(remote, &QMenu::aboutToShow, this, &CMainFrame::UpdateRemoteChecks);

    QMenu* build = menuBar()->addMenu(QStringLiteral("&Build"));
    build->addAction(ActionById(ID_BUILD_PRESET_FILE));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(ActionById(ID_APP_ABOUT));
    // Sets the initial checks once, before the menu is ever shown.
    UpdateRemoteChecks();
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->showMessage(QStringLiteral("Ready"));
    // Qt has no portable way to read the lock keys, so the indicator panes
    // keep their place and stay blank.
    for (const char* name : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString::fromLatin1(name));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Wide enough for the pane's name plus 12 pixels.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QString::fromLatin1(name)) + 12);
        bar->addPermanentWidget(pane);
    }
    // The message pane returns to "Ready" when a status tip ends.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& text) {
        if (text.isEmpty())
            bar->showMessage(QStringLiteral("Ready"));
    });
}

void CMainFrame::CreatePanes()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(true);
    m_tree = new CPearTree(m_doc, m_splitter);
    m_tree->resize(180, 150);
    // The tree calls back into the frame to open the unit sheet with the link and display options
    // that only the frame holds.
    m_tree->SetOpenUnitSheet([this] { OpenUnitSheet(m_doc, m_link, m_display, this); });
    // The view registers itself with the document in its own constructor.
    m_view = new CKorvelerView(m_doc, m_display, m_splitter);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_view);
    // Window resizes go to the report; the tree keeps its width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Starting proportions; the splitter scales these to its actual width.
    m_splitter->setSizes({180, 600});
    setCentralWidget(m_splitter);
    m_view->setFocus();
}

// The first pane is the tree; returns 0 when the splitter reports no sizes.
int CMainFrame::TreeWidth() const
{
    const QList<int> sizes = m_splitter->sizes();
    return sizes.isEmpty() ? 0 : std::max(0, sizes.first());
}

void CMainFrame::SetTreeWidth(int pixels)
{
    // Space left after the handle, at least 1. For example, a width of 800 and a handle of 5 give
    // 795; asking for 200 then yields sizes {200, 595}. Asking for more than the total leaves the
    // report 0.
    const int total = std::max(m_splitter->width() - m_splitter->handleWidth(), 1);
    const int tree = std::max(0, pixels);
    m_splitter->setSizes({tree, std::max(0, total - tree)});
}

void CMainFrame::UpdateTitle()
{
    // Produces, for example, "<title> - Korvel Preset Manager V<version>".
    setWindowTitle(QString::fromStdString(m_doc.GetTitle()) + QStringLiteral(" - Korvel Preset Manager V") +
                   QLatin1String(kKorvelVersion));
}

void CMainFrame::UpdateRecentFileMenu(const QStringList& entries)
{
    // Entries beyond the size of the pool are dropped, and unused slots are hidden.
    for (int i = 0; i < m_recentActions.size(); ++i) {
        QAction* action = m_recentActions[i];
        if (i < entries.size()) {
            // "&1" makes the slot's digit the menu mnemonic. The path is shown with native
            // separators, while the data keeps it exactly as given.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(entries[i])));
            action->setData(entries[i]);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    m_recentSeparator->setVisible(!entries.isEmpty());
}

void CMainFrame::UpdateRemoteChecks()
{
    // ConnectionType 0 means no connection and 1 means RS232; any other value leaves both actions
    // unchecked.
    ActionById(ID_REMOTE_NONE)->setChecked(m_link.ConnectionType() == 0);
    ActionById(ID_REMOTE_RS232)->setChecked(m_link.ConnectionType() == 1);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // With no callback set, the window always closes; otherwise the close is refused when the
    // callback returns false.
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
