#include "editing/unit_sheet.h"

#include "comms/link_worker.h"
#include "comms/serial_link.h"
#include "comms/transfers.h"
#include "document/korveler_doc.h"
#include "editing/meter_logic.h"
#include "editing/output_page.h"
#include "editing/undo_actions.h"

#include <QHBoxLayout>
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
    onLineButton->SetLookProvider([this] {
        // Bright yellow while the unit is on line, dimmed otherwise.
        const ColorRef yellow = MakeRgb(255, 255, 0);
        return StateLook(m_link.Online(), yellow, Qt::black, 64, QColor(168, 168, 168), true);
    });
    onLineAction = [this](CKorvelerDoc& doc) { SendCurrentPreset(m_link, doc); };

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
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

void CUnitSheet::OnLine()
{
    if (document && onLineAction) {
        // The connect and the whole preset run on this thread: the link
        // thread finishes what waits and then keeps off the line.
        LinkHold hold(m_link);
        onLineAction(*document);
    }
    onLineButton->update();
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
    // reached the unit; the port stays as it was.
    LinkHold hold(link);
    link.SetOnline(false);
}
