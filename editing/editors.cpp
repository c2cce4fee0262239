/*
 * Each editor is built on the stack and run modally with exec; the dialogs write their changes
 * straight into the document.
 */
#include "editing/editors.h"

#include "editing/filter_slope.h"
#include "editing/parametric_control.h"

void RunBandEditor(CKorvelerDoc& doc, int output, int band, int showQ, QWidget* parent)
{
    CParametricControl dlg(&doc, output, band, parent, showQ);
    dlg.exec();
}

void RunCrossoverEditor(CKorvelerDoc& doc, int output, bool lowPass, QWidget* parent)
{
    CFilterSlope dlg(&doc, output, lowPass, parent);
    dlg.exec();
}
