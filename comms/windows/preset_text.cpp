#include "comms/windows/preset_text.h"

#include "document/korveler_doc.h"

#include <cstdio>

QString PresetItemText(const CKorvelerDoc& doc, int position)
{
    const int record = doc.RecordOfSlot(position);
    // A file may point a position at no record.
    const std::string name = record >= 0 ? doc.GetName(record) : std::string(kNoPresetName);
    char text[96];
    std::snprintf(text, sizeof text, "P%i : %s", position, name.c_str());
    return QString::fromUtf8(text);
}
