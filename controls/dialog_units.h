#pragma once
// Dialog-unit layout.
//
// Every dialog of the program is laid out in dialog units (DLUs): "edit at
// 77,32 (45x15)". A horizontal DLU is a quarter of the dialog font's average
// character width, a vertical DLU an eighth of its character height, so a
// dialog keeps its proportions whatever font the platform substitutes.
//
// The conversion rules, the same as the Windows dialog manager's so that a
// dialog has the same pixel geometry on every system:
//   - base unit x = average width of the 52 letters A-Z a-z, computed as
//     (textWidth("A..Za..z") / 26 + 1) / 2, i.e. the 52-letter width / 52
//     rounded to nearest;
//   - base unit y = character height (ascent + descent);
//   - each of x, y, w, h is converted on its own with a rounding MulDiv:
//     px = MulDiv(x, baseX, 4), py = MulDiv(y, baseY, 8),
//     pw = MulDiv(w, baseX, 4), ph = MulDiv(h, baseY, 8).
//
// Typical use in a dialog's constructor:
//
//   CDialogLayout layout(this);               // "MS Shell Dlg" 8, sets the font
//   layout.SetClientSize(310, 135);           // client size in DLUs
//   auto* edit = layout.Place(new QLineEdit(this), 77, 32, 45, 15);
//   layout.Place(new QPushButton("Done", this), 243, 103, 50, 14);
//
// Place() only sets geometry; widgets stay where they are put (no QLayout).
#include <QFont>
#include <QLayout>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

struct DialogBaseUnits {
    int x = 6;  // average character width in pixels
    int y = 13; // character height in pixels
};

// Rounding MulDiv: a * b / c to nearest, halves away from zero, as Windows' MulDiv.
int MulDivRound(int a, int b, int c);

// The dialogs' font, "MS Shell Dlg" of the given point size, with the usual
// stand-ins where it does not exist. Its pixel height is fixed the way Windows
// fixes it for a dialog font: MulDiv(points, logical dpi, 72).
QFont DialogFont(int pointSize = 8, const QWidget* forDpiOf = nullptr);

// Base units of a font, by the Windows rules above.
DialogBaseUnits BaseUnitsOfFont(const QFont& font);

int DluToPixelsX(int dluX, const DialogBaseUnits& units);
int DluToPixelsY(int dluY, const DialogBaseUnits& units);
// Rectangle x, y, w, h in DLUs to pixels (each field converted on its own).
QRect DluRectToPixels(int x, int y, int w, int h, const DialogBaseUnits& units);
QSize DluSizeToPixels(int w, int h, const DialogBaseUnits& units);

// Lays out the children of one dialog from their rectangles in DLUs.
class CDialogLayout {
public:
    // Gives the dialog the dialog font of the given point size and takes the
    // base units from it.
    explicit CDialogLayout(QWidget* dialog, int pointSize = 8);
    // For a dialog that already has its font set, or for tests.
    CDialogLayout(QWidget* dialog, const DialogBaseUnits& units);

    const DialogBaseUnits& Units() const { return m_units; }
    QRect ToPixels(int x, int y, int w, int h) const { return DluRectToPixels(x, y, w, h, m_units); }

    // Puts child at the rectangle given in DLUs; returns child for chaining.
    template <class W> W* Place(W* child, int x, int y, int w, int h) const
    {
        PlaceWidget(child, x, y, w, h);
        return child;
    }
    void PlaceWidget(QWidget* child, int x, int y, int w, int h) const;

    // Fixes the dialog's client area at a size given in DLUs.
    void SetClientSize(int w, int h) const;
    // The client size in pixels of a dialog w x h DLUs, for one that a
    // layout lets grow.
    QSize ClientSize(int w, int h) const { return DluSizeToPixels(w, h, m_units); }

private:
    QWidget* m_dialog;
    DialogBaseUnits m_units;
};

// How a child of a resizable dialog follows the room the dialog gains over
// its designed size: it stays put (none), moves with the right or bottom
// edge, or grows by the whole gain. kAnchorKeepSize: the child's size is its
// own (a fader sized by its bitmaps); only its corner is laid out.
enum DialogAnchor : unsigned {
    kAnchorNone = 0,
    kAnchorMoveRight = 1u << 0,
    kAnchorMoveDown = 1u << 1,
    kAnchorGrowWidth = 1u << 2,
    kAnchorGrowHeight = 1u << 3,
    kAnchorKeepSize = 1u << 4,
};

// A layout for a dialog laid out in DLUs that may be made larger: every child
// keeps the rectangle it was placed at, shifted or grown by the room the
// dialog has beyond its designed size as its anchors say. The designed size
// is the least the dialog can be.
class CAnchorLayout : public QLayout {
public:
    CAnchorLayout(QWidget* dialog, QSize designed);
    ~CAnchorLayout() override;

    // Takes child's present geometry as its designed rectangle.
    void AddAnchored(QWidget* child, unsigned anchors);
    // The size the children keep their designed rectangles at, when the
    // dialog opens larger than designed (a tab control gives its pages a
    // few pixels more): only room beyond it moves and grows them.
    void SetOpeningSize(QSize size);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override { return m_designed; }
    QSize minimumSize() const override { return m_designed; }
    void setGeometry(const QRect& rect) override;
    // A child's size hint never moves anything here, so a child whose text
    // changes (a band's frequency while its handle is dragged) does not lay
    // the dialog out again. It must not: every pass climbs to the tab
    // control holding the pages, which then repaints all of itself.
    void invalidate() override {}

private:
    struct Item {
        QLayoutItem* item;
        QRect designed;
        unsigned anchors;
    };
    QSize m_designed;
    QSize m_opening;
    std::vector<Item> m_items;
};
