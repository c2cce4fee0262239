#include "app/pear_tree.h"

#include "app/app_icons.h"
#include "base/user_prompt.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimer>

#include <utility>

// Label editing: the edit field takes at most the 16 characters a name holds,
// and only printable ASCII, the characters a unit's preset memory can keep
// (it stores seven bits a character); the tree never stores the edited text itself; the document does, and
// the rebuild that follows shows the stored name.
class CPearTreeNameDelegate : public QStyledItemDelegate {
public:
    explicit CPearTreeNameDelegate(CPearTree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(kNameMaxChars);
            line->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), line));
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line)
            return;
        m_tree->OnRenameFinished(index.data(Qt::UserRole).toInt(), line->text());
    }

private:
    CPearTree* m_tree;
};

CPearTree::CPearTree(CKorvelerDoc& doc, QWidget* parent) : QTreeWidget(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("pearTree"));
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The click on a selected item is timed by the tree itself (OnRenameTimer).
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setIconSize(QSize(20, 14));
    setItemDelegate(new CPearTreeNameDelegate(this));
    setMouseTracking(false);

    m_rootIcon = QIcon(MakeTreeImage(0));
    for (int s = 0; s < 10; ++s) {
        m_slotIcons[s].addPixmap(MakeTreeImage(s + 1), QIcon::Normal);
        m_slotIcons[s].addPixmap(MakeTreeImage(s + 11), QIcon::Selected);
    }

    m_renameTimer = new QTimer(this);
    m_renameTimer->setSingleShot(true);
    connect(m_renameTimer, &QTimer::timeout, this, &CPearTree::OnRenameTimer);

    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelectionChanged(current); });
    m_doc.AddView(this);
}

CPearTree::~CPearTree() { m_doc.RemoveView(this); }

void CPearTree::OnDocumentUpdate(IDocumentView* sender)
{
    if (sender != this)
        Rebuild();
}

void CPearTree::Rebuild()
{
    setUpdatesEnabled(false);
    m_renameTimer->stop();
    m_renameItem = nullptr;
    m_pressOnCurrent = false;
    m_pressItem = nullptr;
    m_dropTarget = nullptr;
    clear();
    auto* root = new QTreeWidgetItem(this, QStringList(QStringLiteral("Korvel File")));
    root->setIcon(0, m_rootIcon);
    root->setData(0, Qt::UserRole, kTreeRootData);
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    for (int s = 0; s < 10; ++s) {
        const int record = m_doc.RecordOfSlot(s);
        // A slot table read from a damaged file may name no record: such a
        // slot has no name to show or edit.
        const QString text = QString::fromStdString(record >= 0 ? m_doc.GetName(record) : std::string(kNoPresetName));
        auto* item = new QTreeWidgetItem(root, QStringList(text));
        item->setIcon(0, m_slotIcons[s]);
        item->setData(0, Qt::UserRole, s + 1);
        if (record >= 0)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (record >= 0 && record == m_doc.currentPreset)
            setCurrentItem(item);
    }
    root->setExpanded(true);
    setUpdatesEnabled(true);
    viewport()->repaint();
}

QTreeWidgetItem* CPearTree::SlotItem(int slot) const
{
    QTreeWidgetItem* root = topLevelItem(0);
    return root && slot >= 0 && slot < root->childCount() ? root->child(slot) : nullptr;
}

bool CPearTree::MoveSlotAfter(std::int16_t (&order)[10], int dragged, int target)
{
    const int a = dragged;
    const int t = target;
    if (a < 1 || a > 10 || t < 0 || t > 10)
        return false;
    if (t > a) {
        // Dragged down: bubble the entry down to index t - 1.
        for (int k = a; k <= t - 1; ++k)
            std::swap(order[k - 1], order[k]);
        return true;
    }
    if (a - t >= 2) {
        // Dragged up: bubble it up to index t, just after the target.
        for (int k = a - 1; k >= t + 1; --k)
            std::swap(order[k - 1], order[k]);
        return true;
    }
    return false; // onto itself or onto the item directly above: already in place
}

void CPearTree::OnSelectionChanged(QTreeWidgetItem* current)
{
    if (!current)
        return;
    const int d = current->data(0, Qt::UserRole).toInt();
    if (d < 1 || d > 10)
        return;
    m_doc.SetCurrentPreset(m_doc.presetOrder[d - 1]);
    m_doc.UpdateAllViews(this);
}

void CPearTree::OnRenameFinished(int itemData, const QString& text)
{
    if (text.isEmpty() || itemData < 1 || itemData > 10)
        return;
    m_doc.SetName(m_doc.presetOrder[itemData - 1], text.left(kNameMaxChars).toStdString());
    // The rebuild deletes the item being edited, so it waits until the
    // editor has been closed.
    QTimer::singleShot(0, this, [this] { m_doc.UpdateAllViews(nullptr); });
}

bool CPearTree::IsOnItemLabel(QTreeWidgetItem* item, const QPoint& pos) const
{
    // Only the icon and the text count, not the indent or the blank row end.
    const QRect cell = visualItemRect(item);
    const int textWidth = QFontMetrics(item->font(0)).horizontalAdvance(item->text(0));
    const int right = cell.left() + iconSize().width() + 12 + textWidth;
    return cell.contains(pos) && pos.x() <= right;
}

void CPearTree::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        QTreeWidgetItem* item = itemAt(pos);
        if (item && item->data(0, Qt::UserRole).toInt() >= 1 && IsOnItemLabel(item, pos))
            ShowContextMenu(item, event->globalPosition().toPoint());
        // A right click neither selects nor starts anything else.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && !m_dragging) {
        m_pressItem = itemAt(pos);
        m_pressPos = pos;
        m_renameTimer->stop();
        m_pressOnCurrent = m_pressItem && m_pressItem == currentItem() && IsOnItemLabel(m_pressItem, pos);
    }
    QTreeWidget::mousePressEvent(event);
}

void CPearTree::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_dragging && m_pressItem && (event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() &&
        state() != QAbstractItemView::EditingState) {
        BeginDrag(m_pressItem, pos);
    }
    if (!m_dragging) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    m_dragImage->move(pos + QPoint(8, 8));
    QTreeWidgetItem* over = itemAt(pos);
    SetDropTarget(over);
    event->accept();
}

void CPearTree::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        EndDrag(event->position().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_pressOnCurrent && m_pressItem &&
        itemAt(event->position().toPoint()) == m_pressItem) {
        m_renameItem = m_pressItem;
        m_renameTimer->start(QApplication::doubleClickInterval());
    }
    m_pressOnCurrent = false;
    m_pressItem = nullptr;
    QTreeWidget::mouseReleaseEvent(event);
}

void CPearTree::OnRenameTimer()
{
    QTreeWidgetItem* item = m_renameItem;
    m_renameItem = nullptr;
    if (item && item == currentItem() && (item->flags() & Qt::ItemIsEditable) && isActiveWindow())
        editItem(item);
}

void CPearTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the pair must not rename, nor its second release.
    m_renameTimer->stop();
    m_renameItem = nullptr;
    m_pressOnCurrent = false;
    m_pressItem = nullptr;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!item || event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    OpenSheetOf(item);
}

void CPearTree::OpenSheetOf(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int slot = item->data(0, Qt::UserRole).toInt() - 1;
    if (slot >= 0 && m_doc.RecordOfSlot(slot) < 0) {
        // The current preset is still another slot's; its sheet is not this one.
        AskUser(m_doc.Prompt(), m_doc.SlotWithoutRecordText(slot), MsgIcon::Warning);
        return;
    }
    if (m_openUnitSheet)
        m_openUnitSheet();
    m_doc.UpdateAllViews(this);
}

void CPearTree::OpenCurrentSheet() { OpenSheetOf(currentItem()); }

void CPearTree::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the sheet as a double click does; while a name is being
    // edited the editor has the keys, so Enter there still ends the edit.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() != QAbstractItemView::EditingState && currentItem()) {
        event->accept();
        OpenSheetOf(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CPearTree::BeginDrag(QTreeWidgetItem* item, const QPoint& pos)
{
    m_dragging = true;
    m_dragData = item->data(0, Qt::UserRole).toInt();
    // Selecting the dragged item makes its preset current.
    setCurrentItem(item);
    // The drag image: the item's picture and name, following the cursor.
    m_dragImage = new QLabel(viewport());
    m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragImage->setPixmap(viewport()->grab(visualItemRect(item)));
    m_dragImage->adjustSize();
    m_dragImage->move(pos + QPoint(8, 8));
    m_dragImage->show();
}

void CPearTree::EndDrag(const QPoint& pos)
{
    delete m_dragImage;
    m_dragImage = nullptr;
    m_dragging = false;
    m_pressItem = nullptr;
    QTreeWidgetItem* target = itemAt(pos);
    const int a = m_dragData;
    SetDropTarget(nullptr);
    if (!target || a < 1)
        return;
    const int t = target->data(0, Qt::UserRole).toInt();
    {
        // The drop rewrites slot entries of several records: one undo step.
        const CKorvelerDoc::EditScope edit(m_doc, EditKey{EditKind::Reorder, -1, -1, a - 1, -1});
        MoveSlotAfter(m_doc.presetOrder, a, t);
    }
    // Even a drop that leaves the order as it was counts as an edit.
    m_doc.UpdateAllViews(nullptr);
    m_doc.SetModifiedFlag(true);
}

void CPearTree::SetDropTarget(QTreeWidgetItem* item)
{
    if (item == m_dropTarget)
        return;
    m_dropTarget = item;
    viewport()->update();
}

void CPearTree::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (!m_dragging || !m_dropTarget)
        return;
    // Drop highlight on the item under the cursor and the insertion mark after it.
    QPainter p(viewport());
    const QRect r = visualItemRect(m_dropTarget);
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlpha(90);
    p.fillRect(r, highlight);
    p.setPen(QPen(palette().color(QPalette::Text), 2));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

void CPearTree::ShowContextMenu(QTreeWidgetItem* item, const QPoint& globalPos)
{
    m_contextSlot = item->data(0, Qt::UserRole).toInt() - 1;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("presetContextMenu"));
    const int slot = m_contextSlot;
    QAction* copy = menu.addAction(QStringLiteral("Copy Preset %1").arg(slot));
    connect(copy, &QAction::triggered, this, [this, slot] { m_doc.CopyPreset(slot); });
    if (m_doc.PresetClipFull()) {
        QAction* paste = menu.addAction(QStringLiteral("Paste to Preset %1").arg(slot));
        connect(paste, &QAction::triggered, this, [this, slot] {
            m_doc.PastePreset(slot);
            m_doc.UpdateAllViews(nullptr);
        });
    } else {
        menu.addAction(QStringLiteral("Paste Preset"))->setEnabled(false);
    }
    menu.exec(globalPos);
}
