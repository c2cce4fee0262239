#pragma once
// The two editors the output page opens, run modally; every change they make
// is already in the document when they return.
class CKorvelerDoc;
class QWidget;

// The PEQ band editor on band of output; widths as Q when showQ is non-zero.
void RunBandEditor(CKorvelerDoc& doc, int output, int band, int showQ, QWidget* parent);
// The crossover editor on the high-pass (lowPass false) or low-pass of output.
void RunCrossoverEditor(CKorvelerDoc& doc, int output, bool lowPass, QWidget* parent);
