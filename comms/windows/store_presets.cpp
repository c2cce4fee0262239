#include "comms/windows/store_presets.h"

#include "base/user_prompt.h"
#include "comms/texts/telling_link.h"
#include "comms/transfer_jobs.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "comms/windows/check_images.h"
#include "comms/windows/preset_text.h"
#include "comms/windows/rack_store_dlg.h"
#include "controls/dialog_units.h"
#include "controls/wait_wnd.h"
#include "document/korveler_doc.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

CStorePresets::CStorePresets(CKorvelerDoc& doc, SerialLink& link, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_link(link), m_checkStyle(std::make_unique<CCheckBoxStyle>())
{
    CDialogLayout layout(this);
    layout.SetClientSize(242, 204);

    // The list leaves a row above the buttons for "Store to Rack...".
    m_list = layout.Place(new QTreeWidget(this), 7, 7, 228, 142);
    m_list->setObjectName(QString::number(kListId));
    m_list->setStyle(m_checkStyle.get());
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // One column, 40 pixels narrower than the list: room for the check box
    // and the frame without a horizontal scroll bar.
    m_list->setColumnWidth(0, m_list->width() - 40);
    m_list->header()->setStretchLastSection(false);
    for (int i = 0; i < kPositions; ++i) {
        auto* item = new QTreeWidgetItem(m_list, QStringList(PresetItemText(m_doc, i)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }

    m_selectAll = layout.Place(new QPushButton(QStringLiteral("Select All"), this), 7, 176, 50, 14);
    m_selectAll->setObjectName(QString::number(kSelectAllId));
    m_clearAll = layout.Place(new QPushButton(QStringLiteral("Clear All"), this), 63, 176, 50, 14);
    m_clearAll->setObjectName(QString::number(kClearAllId));
    m_store = layout.Place(new QPushButton(QStringLiteral("Store Selections to Unit"), this), 141, 176, 94, 14);
    m_store->setObjectName(QString::number(kStoreId));
    m_storeRack = layout.Place(new QPushButton(QStringLiteral("Store to Rack..."), this), 141, 156, 94, 14);
    m_storeRack->setObjectName(QString::number(kStoreRackId));
    for (QPushButton* b : {m_selectAll, m_clearAll, m_store, m_storeRack})
        b->setAutoDefault(false);
    m_store->setEnabled(false);
    m_storeRack->setEnabled(false);

    connect(m_selectAll, &QPushButton::clicked, this, &CStorePresets::OnSelectAll);
    connect(m_clearAll, &QPushButton::clicked, this, &CStorePresets::OnClearAll);
    connect(m_store, &QPushButton::clicked, this, &CStorePresets::OnStoreSelections);
    connect(m_storeRack, &QPushButton::clicked, this, &CStorePresets::OnStoreToRack);
    connect(m_list, &QTreeWidget::itemChanged, this, [this] { UpdateStoreButton(); });
}

CStorePresets::~CStorePresets()
{
    // The list must let go of the style before the style goes.
    delete m_list;
}

bool CStorePresets::IsChecked(int position) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(position);
    return item && item->checkState(0) == Qt::Checked;
}

void CStorePresets::SetAllChecks(bool checked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    UpdateStoreButton();
}

void CStorePresets::OnSelectAll() { SetAllChecks(true); }
void CStorePresets::OnClearAll() { SetAllChecks(false); }

void CStorePresets::UpdateStoreButton()
{
    bool any = false;
    for (int i = 0; i < m_list->topLevelItemCount() && !any; ++i)
        any = IsChecked(i);
    m_store->setEnabled(any);
    m_storeRack->setEnabled(any);
}

// The ticked positions; empty when none is ticked or one names no preset
// record (refused as a whole, before anything goes to a unit).
std::vector<int> CStorePresets::CheckedPositions() const
{
    std::vector<int> positions;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (IsChecked(i))
            positions.push_back(i);
    for (int p : positions) {
        if (m_doc.RecordOfSlot(p) < 0) {
            AskUser(m_doc.Prompt(), m_doc.SlotWithoutRecordText(p), MsgIcon::Warning);
            return {};
        }
    }
    return positions;
}

void CStorePresets::OnStoreToRack()
{
    const std::vector<int> positions = CheckedPositions();
    if (positions.empty())
        return;
    CRackStoreDlg dlg(m_doc, positions, window());
    dlg.SetReplyMarginMs(m_link.ReplyMarginMs());
    dlg.exec();
}

void CStorePresets::OnStoreSelections()
{
    const std::vector<int> positions = CheckedPositions();
    if (positions.empty())
        return;

    if (const std::string names = NamesStoredWithQuestionMarks(m_doc, positions); !names.empty())
        AskUser(m_doc.Prompt(), names, MsgIcon::Warning);

    if (m_job.Running())
        return;
    // The frames carry the presets as they are now; the wait window keeps
    // the controller from taking clicks until the run is over.
    auto stores = std::make_shared<const std::vector<StoreFrame>>(StoreBodies(m_doc, positions));
    if (stores->empty())
        return;
    auto run = std::make_shared<StoreRunResult>();
    m_wait = std::make_unique<CWait>(this);
    m_wait->SetText(QString::fromStdString(StoreWaitText(stores->front().position)));
    m_wait->onCancel = [this] { m_job.Cancel(); };
    m_link.SetUnitType(m_doc.UnitType()); // the identify of a connect goes out as the document's type
    m_job.Start(
        [stores, run](SerialLink& link, LinkJobContext& context) { *run = RunStoreRun(link, *stores, context); },
        [this, stores](int step, int steps) {
            if (!m_wait || step >= steps)
                return;
            m_wait->SetText(QString::fromStdString(StoreWaitText((*stores)[static_cast<std::size_t>(step)].position)));
            m_wait->SetProgress(step, steps, QStringLiteral("presets"));
        },
        [this, stores, run, positions](bool ran) {
            if (!ran)
                run->cancelledAt = stores->front().position;
            StoreRunDone(positions, *run);
        });
}

void CStorePresets::StoreRunDone(const std::vector<int>& positions, const StoreRunResult& run)
{
    m_wait.reset();
    if (run.connected)
        NoteReportedUnitType(m_link, m_doc);
    // Why a connect failed is told first, then what the run did; a run
    // that never reached the unit has nothing more to tell.
    if (run.failure != IdentifyResult::Ok)
        TellConnectFailure(m_link, run.failure);
    if (!run.connected && run.cancelledAt < 0)
        return;
    // What is in the unit now is no longer ticked, so a second click stores
    // only what is left.
    for (const int p : run.stored)
        if (QTreeWidgetItem* item = m_list->topLevelItem(p))
            item->setCheckState(0, Qt::Unchecked);
    UpdateStoreButton();
    const bool all = run.stored.size() == positions.size();
    AskUser(m_doc.Prompt(), StoreRunSummary(positions, run), all ? MsgIcon::Information : MsgIcon::Warning);
}
