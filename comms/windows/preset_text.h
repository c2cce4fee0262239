#pragma once
#include <QString>

class CKorvelerDoc;

// "P%i : %s": preset position (0..9) and the name of the record shown there.
QString PresetItemText(const CKorvelerDoc& doc, int position);
