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
#include <QRect>
#include <QSize>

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

private:
    QWidget* m_dialog;
    DialogBaseUnits m_units;
};
