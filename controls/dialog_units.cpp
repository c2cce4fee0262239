/*
 * Converts rectangles in dialog units to pixels with one rounding MulDiv and base units measured
 * from the dialog font. CDialogLayout gives a fixed dialog that font and places each child once.
 * CAnchorLayout records each child's placed rectangle and redoes it on every resize from the room
 * beyond the opening size, so children must be placed before AddAnchored takes their geometry.
 */
#include "controls/dialog_units.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return -1; // Windows' MulDiv reports overflow and division by zero as -1
    const long long num = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    // Round half away from zero, on the sign of the true quotient.
    const bool negative = (num < 0) != (c < 0);
    // Example: 8 * 96 / 72 gives (768 + 36) / 72 = 11, and -3 * 5 / 2 gives -(15 + 1) / 2 = -8,
    // the half rounded away from zero.
    const long long q = (std::llabs(num) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -q : q);
}

QFont DialogFont(int pointSize, const QWidget* forDpiOf)
{
    QFont font;
    // "MS Shell Dlg" is a Windows alias; where it is missing, take the
    // nearest sans-serif the platform has.
    font.setFamilies(QStringList{QStringLiteral("MS Shell Dlg 2"), QStringLiteral("MS Shell Dlg"),
                                 QStringLiteral("Tahoma"), QStringLiteral("Microsoft Sans Serif"),
                                 QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    int dpi = 96;
    if (forDpiOf)
        dpi = forDpiOf->logicalDpiY();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = qRound(screen->logicalDotsPerInchY());
    if (dpi <= 0)
        dpi = 96;
    // A whole pixel height, so the base units and every DLU rectangle come out
    // the same at a given dpi.
    font.setPixelSize(MulDivRound(pointSize, dpi, 72));
    return font;
}

DialogBaseUnits BaseUnitsOfFont(const QFont& font)
{
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    // This rounds the average of the 52 letters: a 325-pixel run gives 325 / 26 = 12, then (12 +
    // 1) / 2 = 6.
    units.x = (letters / 26 + 1) / 2;
    units.y = fm.height();
    // A zero base unit would turn every DLU into 0 pixels, so each is held at 1 or more.
    if (units.x <= 0)
        units.x = 1;
    if (units.y <= 0)
        units.y = 1;
    return units;
}

int DluToPixelsX(int dluX, const DialogBaseUnits& units) { return MulDivRound(dluX, units.x, 4); }

int DluToPixelsY(int dluY, const DialogBaseUnits& units) { return MulDivRound(dluY, units.y, 8); }

QRect DluRectToPixels(int x, int y, int w, int h, const DialogBaseUnits& units)
{
    return QRect(DluToPixelsX(x, units), DluToPixelsY(y, units), DluToPixelsX(w, units), DluToPixelsY(h, units));
}

QSize DluSizeToPixels(int w, int h, const DialogBaseUnits& units)
{
    return QSize(DluToPixelsX(w, units), DluToPixelsY(h, units));
}

CDialogLayout::CDialogLayout(QWidget* dialog, int pointSize) : m_dialog(dialog)
{
    const QFont font = DialogFont(pointSize, dialog);
    if (dialog)
        dialog->setFont(font);
    m_units = BaseUnitsOfFont(font);
}

CDialogLayout::CDialogLayout(QWidget* dialog, const DialogBaseUnits& units) : m_dialog(dialog), m_units(units) {}

void CDialogLayout::PlaceWidget(QWidget* child, int x, int y, int w, int h) const
{
    if (child)
        child->setGeometry(ToPixels(x, y, w, h));
}

void CDialogLayout::SetClientSize(int w, int h) const
{
    if (m_dialog)
        m_dialog->setFixedSize(DluSizeToPixels(w, h, m_units));
}

CAnchorLayout::CAnchorLayout(QWidget* dialog, QSize designed)
    : QLayout(dialog), m_designed(designed), m_opening(designed)
{
    setContentsMargins(0, 0, 0, 0);
    // With this constraint the dialog cannot be shrunk below minimumSize, which is the designed
    // size.
    setSizeConstraint(QLayout::SetMinimumSize);
}

CAnchorLayout::~CAnchorLayout()
{
    // The layout owns the items still in m_items; takeAt removes an item from the list, so it is
    // not deleted here.
    for (Item& i : m_items)
        delete i.item;
}

void CAnchorLayout::AddAnchored(QWidget* child, unsigned anchors)
{
    addChildWidget(child);
    m_items.push_back(Item{new QWidgetItem(child), child->geometry(), anchors});
    // The base class is named because this class's own invalidate does nothing.
    QLayout::invalidate();
}

void CAnchorLayout::SetOpeningSize(QSize size)
{
    m_opening = size.expandedTo(m_designed);
    // When the layout already has a geometry, the children are laid out again at once; before
    // that, the first setGeometry picks up the new size.
    if (!geometry().isNull())
        setGeometry(geometry());
}

void CAnchorLayout::addItem(QLayoutItem* item)
{
    // An item added without a rectangle stays where its widget is.
    const QRect at = item->widget() ? item->widget()->geometry() : item->geometry();
    m_items.push_back(Item{item, at, kAnchorNone});
}

QLayoutItem* CAnchorLayout::itemAt(int index) const
{
    // This returns null beyond the end, which is how Qt's walks over a layout's items stop.
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* CAnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[static_cast<std::size_t>(index)].item;
    m_items.erase(m_items.begin() + index);
    return item;
}

void CAnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Never less than at the opening: a smaller dialog clips rather than
    // overlaps.
    const int dx = std::max(0, rect.width() - m_opening.width());
    const int dy = std::max(0, rect.height() - m_opening.height());
    for (const Item& i : m_items) {
        // Example: an opening size of 400x300 and a 450x320 rect give dx 50 and dy 20. MoveRight
        // shifts the designed rectangle 50 to the right and GrowHeight makes it 20 taller.
        // KeepSize, applied last, puts back the widget's own size, so only the corner moves.
        QRect r = i.designed.translated(rect.topLeft());
        if (i.anchors & kAnchorMoveRight)
            r.translate(dx, 0);
        if (i.anchors & kAnchorMoveDown)
            r.translate(0, dy);
        if (i.anchors & kAnchorGrowWidth)
            r.setWidth(r.width() + dx);
        if (i.anchors & kAnchorGrowHeight)
            r.setHeight(r.height() + dy);
        if ((i.anchors & kAnchorKeepSize) && i.item->widget())
            r.setSize(i.item->widget()->size());
        i.item->setGeometry(r);
    }
}
