#include "editing/unit_sheet.h"

#include "comms/link_worker.h"
#include "comms/param_send.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/transfer_jobs.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "controls/wait_wnd.h"
#include "document/korveler_doc.h"
#include "editing/meter_logic.h"
#include "editing/output_page.h"
#include "editing/undo_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QString SheetCaption(const CKorvelerDoc& doc)
{
    char caption[96];
    std::snprintf(caption, sizeof caption, "Settings for Preset %i : %s", doc.SlotOfCurrentPreset() + 1,
                  doc.GetName(-1).c_str());
    return QString::fromUtf8(caption);
}

// The fault colour: the temperature display's "Shutdown!" red.
const ColorRef kFaultRed = MakeRgb(255, 0, 0);

} // namespace

CUnitSheet::CUnitSheet(const QString& caption, SerialLink& link, QWidget* parent) : QDialog(parent), m_link(link)
{
    setWindowTitle(caption);
    setModal(true);
    tabs = new QTabWidget(this);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    onLineButton = new CStateButton(QStringLiteral("On Line"), this);
    onLineButton->setObjectName(QStringLiteral("onLineButton"));
    onLineButton->SetLookProvider([this] { return OnLineLook(); });
    // What the link thread says of the unit and of edits it missed: posted
    // to this window's thread, in the order it was said.
    if (LinkWorker* worker = m_link.Worker()) {
        worker->SetWatcher([this](const LinkNews& news) {
            const QTime when = QTime::currentTime();
            QMetaObject::invokeMethod(
                this, [this, news, when] { OnLinkNews(news, when); }, Qt::QueuedConnection);
        });
    }
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("linkStatus"));
    m_status->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(onLineButton);
    // "On Line" stands one button width left of OK.
    buttons->addSpacing(okButton->sizeHint().width());
    buttons->addWidget(okButton);
    auto* top = new QVBoxLayout(this);
    top->addWidget(tabs);
    top->addLayout(buttons);
    // The sheet opens at its pages' designed size and may be made larger;
    // the pages give the room to their graphs.
    top->setSizeConstraint(QLayout::SetMinimumSize);
    setSizeGripEnabled(true);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(onLineButton, &QPushButton::clicked, this, &CUnitSheet::OnLine);
    connect(tabs, &QTabWidget::currentChanged, this, &CUnitSheet::OnTabChanged);
}

CUnitSheet::~CUnitSheet()
{
    // No news posted to this window after this: a call in progress ends first.
    if (LinkWorker* worker = m_link.Worker())
        worker->SetWatcher({});
    for (COutputPage* p : m_pages)
        p->OnKillActive();
}

void CUnitSheet::AddPage(COutputPage* page, const QString& title)
{
    // The page's meters read the unit through this sheet's link unless a
    // source of their own was set.
    if (!page->Readings())
        page->SetReadings(&m_linkReadings);
    m_pages.push_back(page);
    tabs->addTab(page, title);
}

COutputPage* CUnitSheet::Page(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

COutputPage* CUnitSheet::ActivePage() const { return Page(m_activeIndex); }

void CUnitSheet::SetActivePage(int index)
{
    if (tabs->currentIndex() != index)
        tabs->setCurrentIndex(index); // OnTabChanged follows
    else
        OnTabChanged(index);
}

void CUnitSheet::OnTabChanged(int index)
{
    // Pages are activated only once the sheet is on screen.
    if (!isVisible() || index == m_activeIndex)
        return;
    if (COutputPage* old = ActivePage())
        old->OnKillActive();
    m_activeIndex = index;
    if (COutputPage* page = ActivePage())
        page->OnSetActive();
}

void CUnitSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_activeIndex < 0) {
        // The tab control hands its pages a few pixels more than they need:
        // the graphs keep their designed size until the sheet is larger than
        // its least size (it may open larger, too).
        const QSize slack = (size() - minimumSize()).expandedTo(QSize(0, 0));
        for (COutputPage* page : m_pages)
            page->KeepOpeningSize(slack);
        OnTabChanged(tabs->currentIndex());
    }
}

void CUnitSheet::done(int result)
{
    // A transfer still running stops after its exchange on the wire; the
    // hold after the sheet waits for it.
    m_job.Cancel();
    m_wait.reset();
    // Closing stops the active page's polling with its timer.
    if (COutputPage* page = ActivePage())
        page->OnKillActive();
    QDialog::done(result);
}

void CUnitSheet::AttachUndo(CKorvelerDoc& doc)
{
    if (!undoActions)
        undoActions = new CUndoActions(doc, this, [this] { ShowDocumentValues(); });
}

void CUnitSheet::ShowDocumentValues()
{
    // A step back past a rename or a reorder made before the sheet opened
    // changes its caption.
    if (document)
        setWindowTitle(SheetCaption(*document));
    // The inactive page reads everything again when its tab is chosen.
    COutputPage* page = ActivePage();
    if (page)
        page->ShowDocumentValues();
}

ButtonLook CUnitSheet::OnLineLook() const
{
    // A lost unit in the fault colour; bright yellow while the unit is on
    // line, dimmed otherwise.
    if (m_lost && !m_link.Online())
        return StateLook(true, kFaultRed, Qt::white, 64, QColor(168, 168, 168), true);
    const ColorRef yellow = MakeRgb(255, 255, 0);
    return StateLook(m_link.Online(), yellow, Qt::black, 64, QColor(168, 168, 168), true);
}

QString CUnitSheet::LinkStatusText() const { return m_status->text(); }

void CUnitSheet::ShowLinkStatus(const QString& text, bool fault)
{
    m_status->setText(text);
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, fault ? ToQColor(kFaultRed) : palette().color(QPalette::WindowText));
    m_status->setPalette(pal);
    onLineButton->setText(m_lost && !m_link.Online() ? QStringLiteral("Unit Lost") : QStringLiteral("On Line"));
    onLineButton->update();
}

void CUnitSheet::OnLinkNews(const LinkNews& news, const QTime& when)
{
    if (news.lost) {
        m_lost = true;
        m_lostAt = when;
        m_linkReadings.Discard();
        for (COutputPage* page : m_pages)
            page->ShowNoReadings();
    }
    if (!m_lost)
        return;
    m_unsent = news.unsent;
    QString text = QStringLiteral("Unit lost at %1.").arg(m_lostAt.toString(QStringLiteral("HH:mm:ss")));
    if (m_unsent > 0)
        text += QStringLiteral(" Not yet on the unit: %1 %2 changed since.")
                    .arg(m_unsent)
                    .arg(m_unsent == 1 ? QStringLiteral("setting") : QStringLiteral("settings"));
    text += QStringLiteral(" On Line sends the preset again.");
    ShowLinkStatus(text, true);
}

void CUnitSheet::OnLine()
{
    if (!document)
        return;
    if (onLineAction) {
        LinkHold hold(m_link);
        onLineAction(*document);
        onLineButton->update();
        return;
    }
    if (m_job.Running())
        return;
    // The frames carry the preset as it is now; the wait window keeps the
    // sheet from taking edits until they are out.
    auto frames = std::make_shared<const std::vector<FrameBody>>(PresetBodies(CurrentRecord(*document)));
    auto run = std::make_shared<OnLineRun>();
    run->frames = static_cast<int>(frames->size());
    m_wait = std::make_unique<CWait>(this);
    const QString sending = QStringLiteral("Sending P%1 : %2")
                                .arg(document->SlotOfCurrentPreset())
                                .arg(QString::fromStdString(document->GetName(-1)));
    m_wait->SetText(m_link.Online() ? sending : QStringLiteral("Looking for the unit\u2026"));
    m_wait->onCancel = [this] { m_job.Cancel(); };
    // The identify of a connect goes out as the document's unit type.
    if (document)
        m_link.SetUnitType(document->UnitType());
    m_job.Start([frames, run](SerialLink& link, LinkJobContext& context) { *run = RunOnLine(link, *frames, context); },
                [this, sending](int step, int steps) {
                    if (!m_wait || step < 0)
                        return;
                    m_wait->SetText(sending);
                    m_wait->SetProgress(step, steps, QStringLiteral("frames"));
                },
                [this, run](bool ran) { OnLineDone(*run, ran); });
}

void CUnitSheet::OnLineDone(const OnLineRun& run, bool ran)
{
    m_wait.reset();
    if (run.connected && document)
        NoteReportedUnitType(m_link, *document);
    // The unit answered: whatever was lost before has been found.
    if (run.connected && !run.lost)
        m_lost = false;
    if (!ran || run.cancelled) {
        // Part of a preset: nothing more goes on top of it until On Line again.
        ShowLinkStatus(QStringLiteral("On Line cancelled after %1 of %2 frames: the unit is off line.")
                           .arg(run.sent)
                           .arg(run.frames),
                       false);
        return;
    }
    if (run.failure != IdentifyResult::Ok) {
        TellConnectFailure(m_link, run.failure);
        onLineButton->update();
        return;
    }
    if (run.lost) {
        // The link thread's news came before this; a link without a thread
        // has none to send.
        if (!m_lost) {
            LinkNews news;
            news.lost = true;
            OnLinkNews(news, QTime::currentTime());
        }
        return;
    }
    if (LinkWorker* worker = m_link.Worker())
        worker->ClearUnsent();
    m_unsent = 0;
    if (run.acked < run.frames)
        ShowLinkStatus(QStringLiteral("On line; the unit did not acknowledge %1 of %2 frames.")
                           .arg(run.frames - run.acked)
                           .arg(run.frames),
                       true);
    else
        ShowLinkStatus(QString(), false);
}

std::unique_ptr<CUnitSheet> CreateUnitSheet(CKorvelerDoc& doc, SerialLink& link, DisplayOptions& display,
                                            QWidget* parent)
{
    auto sheet = std::make_unique<CUnitSheet>(SheetCaption(doc), link, parent);
    sheet->document = &doc;
    sheet->AttachUndo(doc);
    sheet->AddPage(new COutputPage(sheet->images, &doc, 0, display), QStringLiteral("  Output 1  "));
    sheet->AddPage(new COutputPage(sheet->images, &doc, 1, display), QStringLiteral("  Output 2  "));
    return sheet;
}

void OpenUnitSheet(CKorvelerDoc& doc, SerialLink& link, DisplayOptions& display, QWidget* parent)
{
    {
        auto sheet = CreateUnitSheet(doc, link, display, parent);
        sheet->exec();
    }
    // Live sending ends with the sheet, once every edit made in it has
    // reached the unit; the port stays as it was. What a lost unit missed is
    // the next sheet's On Line's to send.
    LinkHold hold(link);
    link.SetOnline(false);
    if (LinkWorker* worker = link.Worker())
        worker->ClearUnsent();
}
