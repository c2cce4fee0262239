#pragma once
// CUnitSheet: the modal sheet in which both outputs of the current preset
// are edited, one COutputPage per output. Edits reach the document at once;
// the sheet has no Apply or Cancel. Its "On Line" button connects to the unit
// and sends it the whole preset; it also owns the graph and meter images
// both pages draw with.
#include "comms/qt/link_job.h"
#include "editing/sheet_images.h"
#include "editing/state_button.h"
#include "editing/unit_readings.h"

#include <QDialog>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <vector>

class CKorvelerDoc;
class CUndoActions;
class CWait;
class QLabel;
struct DisplayOptions;
struct LinkNews;
struct OnLineRun;
class COutputPage;
class QPushButton;
class QTabWidget;
class SerialLink;

class CUnitSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOnLineButtonId = 1070;

    // The sheet talks to the unit over link: "On Line", the meters.
    CUnitSheet(const QString& caption, SerialLink& link, QWidget* parent = nullptr);
    ~CUnitSheet() override;

    void AddPage(COutputPage* page, const QString& title);
    COutputPage* Page(int index) const;
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // Makes page index the active one (as a click on its tab does).
    void SetActivePage(int index);
    COutputPage* ActivePage() const;

    // What the "On Line" button runs: connect to the unit when not yet on
    // line, then send every parameter group of the current preset. By
    // default this runs on the link's thread with the "Please Wait" window
    // (progress and Cancel); a test may put its own action here.
    std::function<void(CKorvelerDoc&)> onLineAction;
    void OnLine();
    // An "On Line" transfer is running.
    bool OnLineRunning() const { return m_job.Running(); }
    // The unit stopped answering while on line, and when.
    bool UnitLost() const { return m_lost; }
    QString LinkStatusText() const;

    // Undo and Redo of doc's history inside the sheet (it is modal, so the
    // main window's shortcuts do not reach it); each step shows at once on
    // the active page.
    void AttachUndo(CKorvelerDoc& doc);
    // Re-reads the active page's controls, meters' buttons and graph from the document.
    void ShowDocumentValues();

    SerialLink& Link() { return m_link; }
    IUnitReadings& LinkReadings() { return m_linkReadings; }

    CKorvelerDoc* document = nullptr;
    QTabWidget* tabs = nullptr;
    QPushButton* okButton = nullptr;
    CStateButton* onLineButton = nullptr;
    CUndoActions* undoActions = nullptr;

    // The images both pages draw with.
    CSheetImages images;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OnTabChanged(int index);
    void OnLineDone(const OnLineRun& run, bool ran);
    void OnLinkNews(const LinkNews& news, const QTime& when);
    void ShowLinkStatus(const QString& text, bool fault);
    ButtonLook OnLineLook() const;

    SerialLink& m_link;
    CLinkReadings m_linkReadings{m_link};
    CLinkJob m_job{m_link};
    std::unique_ptr<CWait> m_wait;
    QLabel* m_status = nullptr;
    bool m_lost = false;
    QTime m_lostAt;
    std::size_t m_unsent = 0;
    std::vector<COutputPage*> m_pages;
    int m_activeIndex = -1;
};

// The sheet for the document's current preset with its two pages, not yet
// shown: caption "Settings for Preset %i : %s", pages "  Output 1  " and
// "  Output 2  ".
std::unique_ptr<CUnitSheet> CreateUnitSheet(CKorvelerDoc& doc, SerialLink& link, DisplayOptions& display,
                                            QWidget* parent = nullptr);

// Runs the sheet modally; when it has closed, live sending to the unit ends
// (the link goes off line, the port stays open). The caller then updates the
// document's views.
void OpenUnitSheet(CKorvelerDoc& doc, SerialLink& link, DisplayOptions& display, QWidget* parent = nullptr);
