#include "editing/editors.h"

#include "editing/filter_slope.h"

#if __has_include("editing/parametric_control.h")
#include "editing/parametric_control.h"
#define KORVEL_HAVE_PEQ_EDITOR 1
#endif

void RunBandEditor(CKorvelerDoc& doc, int output, int band, int maxBand, QWidget* parent)
{
#ifdef KORVEL_HAVE_PEQ_EDITOR
    CParametricControl dlg(parent);
    dlg.document = &doc;
    dlg.output = output;
    dlg.band = band;
    dlg.maxBand = maxBand;
    dlg.exec();
#else
    (void)doc, (void)output, (void)band, (void)maxBand, (void)parent;
#endif
}

void RunCrossoverEditor(CKorvelerDoc& doc, int output, bool lowPass, QWidget* parent)
{
    CFilterSlope dlg(&doc, output, lowPass, parent);
    dlg.exec();
}
