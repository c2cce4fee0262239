/*
 * Owner-draws a list widget in which each row has an ItemRecord at the same index in m_records.
 * The delegate reads that record to paint the row's background, text colour and alignment, and
 * takes the row height from the list. Insert and delete change the record vector and the widget
 * rows together while m_quiet is set. As a result, the itemSelectionChanged handler reports only
 * selections the user makes, not those the code causes. Every row index must stay valid as an
 * index into m_records.
 */
#include "editing/slope_list_box.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class SlopeItemDelegate : public QStyledItemDelegate {
public:
    explicit SlopeItemDelegate(CSlopeListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Row index doubles as record index; a row without a record is left unpainted.
        const CSlopeListBox::ItemRecord* record = m_list->GetItemRecord(index.row());
        if (!record)
            return;
        const QPalette& pal = m_list->palette();
        // The system-colour marker is looked up in the palette at each paint, so a palette change
        // shows at the next repaint.
        const QColor ground = record->background == CSlopeListBox::kSystemWindowColour ? pal.color(QPalette::Base)
                                                                                       : ToQColor(record->background);
        painter->save();
        painter->fillRect(option.rect, ground);
        QColor text = pal.color(QPalette::Text);
        if (option.state & QStyle::State_Selected)
            text = QColor(255, 0, 0);
        if (!record->enabled)
            text = QColor(192, 192, 192); // greyed wins over the selection
        painter->setPen(text);
        painter->setFont(option.font);
        // Flags in either word count, since the two are or-ed. Centre wins over right, and
        // vertical centre wins over bottom. Example: formatA = kFormatRight and formatB =
        // kFormatVCentre give right-aligned, vertically centred text.
        const unsigned format = record->formatA | record->formatB;
        Qt::Alignment align = Qt::AlignLeft;
        if (format & CSlopeListBox::kFormatCentre)
            align = Qt::AlignHCenter;
        else if (format & CSlopeListBox::kFormatRight)
            align = Qt::AlignRight;
        if (format & CSlopeListBox::kFormatVCentre)
            align |= Qt::AlignVCenter;
        else if (format & CSlopeListBox::kFormatBottom)
            align |= Qt::AlignBottom;
        else
            align |= Qt::AlignTop;
        painter->drawText(option.rect.adjusted(1, 1, -1, -1), int(align | Qt::TextSingleLine),
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Every row gets the list's one measured height, in line with setUniformItemSizes.
        size.setHeight(m_list->MeasuredItemHeight());
        return size;
    }

private:
    CSlopeListBox* m_list;
};

} // namespace

CSlopeListBox::CSlopeListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new SlopeItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    // The selection, not the current item: focusing an empty list makes its
    // first row current without choosing it.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = selectedItems();
        if (!m_quiet && !chosen.isEmpty())
            emit selectionChangedByUser(row(chosen.first()));
    });
}

CSlopeListBox::~CSlopeListBox()
{
    // The records go with the items, before the window.
    m_quiet = true;
    // With m_quiet set, the selection handler emits nothing while rows are taken away.
    DeleteAllItems();
}

int CSlopeListBox::AddItem(const QString& text, int userData, int enabled, ColorRef background, unsigned formatA,
                           unsigned formatB)
{
    return InsertItem(text, count(), userData, enabled, background, formatA, formatB);
}

int CSlopeListBox::InsertItem(const QString& text, int index, int userData, int enabled, ColorRef background,
                              unsigned formatA, unsigned formatB)
{
    // An index equal to count() is allowed and appends, which is how AddItem uses it.
    if (index < 0 || index > count())
        return -1;
    auto record = std::make_unique<ItemRecord>();
    record->background = background;
    record->formatA = formatA;
    record->formatB = formatB;
    record->enabled = enabled;
    record->userData = userData;
    // The earlier quiet state is restored rather than cleared. Calls made while already quiet,
    // such as from the destructor, stay quiet.
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    // The record goes in before the row, so once the row exists its index already finds its
    // record.
    m_records.insert(m_records.begin() + index, std::move(record));
    insertItem(index, text);
    m_quiet = wasQuiet;
    return index;
}

const CSlopeListBox::ItemRecord* CSlopeListBox::GetItemRecord(int index) const
{
    if (index == -1)
        index = currentRow();
    if (index < 0 || index >= static_cast<int>(m_records.size()))
        return nullptr;
    return m_records[static_cast<std::size_t>(index)].get();
}

bool CSlopeListBox::DeleteItem(int index)
{
    // Both the rows and the records must hold the index before either is removed.
    if (index < 0 || index >= count() || index >= static_cast<int>(m_records.size()))
        return false;
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    delete takeItem(index);
    m_records.erase(m_records.begin() + index);
    m_quiet = wasQuiet;
    return true;
}

void CSlopeListBox::DeleteAllItems()
{
    while (count() > 0)
        DeleteItem(count() - 1);
    m_records.clear();
}

void CSlopeListBox::SetItemHeightOverride(int height)
{
    m_itemHeight = height;
    // A relayout makes sizeHint's new height apply to rows that already exist.
    doItemsLayout();
}

int CSlopeListBox::MeasuredItemHeight() const
{
    if (m_itemHeight != 0)
        return m_itemHeight + 6;
    // One text line of the list's font: the height a single-line "M" takes.
    return QFontMetrics(font()).height();
}

void CSlopeListBox::SelectByUserData(int value)
{
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    int row = -1;
    for (int i = 0; i < static_cast<int>(m_records.size()); ++i) {
        if (m_records[static_cast<std::size_t>(i)]->userData == value) {
            row = i;
            break;
        }
    }
    // When no record matches, the current row becomes -1 and the selection is also cleared.
    setCurrentRow(row);
    if (row < 0)
        clearSelection();
    else
        scrollToItem(item(row));
    m_quiet = wasQuiet;
}

void CSlopeListBox::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    // New system colours take effect at once.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        viewport()->update();
}
