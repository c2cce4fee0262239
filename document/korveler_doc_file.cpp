// The document's file: the .kvx bytes of every preset record, and opening
// and saving them (a save goes through the one safe-save routine, so a
// failed save never harms the previous file).
#include "document/korveler_doc.h"
#include "document/preset_ranges.h"

#include "base/safe_save.h"
#include "base/user_prompt.h"
#include "document/kvx_file.h"
#include "base/unit_type.h"

namespace {

const char* const kTextUnexpectedFormat = "Unexpected file format.";
const char* const kTextFailedToOpen = "Failed to open document.";
const char* const kTextFailedToSave = "Failed to save document.";

} // namespace

std::vector<std::uint8_t> CKorvelerDoc::SaveToBytes() const
{
    KvxImage image;
    image.header.unitType = std::uint16_t(m_unitType);
    for (int p = 0; p < kPresetCount; ++p)
        image.presets[p] = GetPresetRecord(p);
    return WriteKvx(image);
}

KvxReadStatus CKorvelerDoc::LoadFromBytes(const std::uint8_t* data, std::size_t size)
{
    // Parse over a copy of what the document holds, so the parts the file
    // does not cover keep their values and a failure changes nothing.
    KvxImage image;
    for (int p = 0; p < kPresetCount; ++p)
        image.presets[p] = GetPresetRecord(p);
    const KvxReadStatus status = ReadKvx(data, size, image);
    if (status != KvxReadStatus::Ok)
        return status;
    for (int p = 0; p < image.header.presetCount; ++p)
        SetPresetRecord(p, image.presets[p]);
    m_unitType = image.header.unitType;
    // Loops over the bands stop at the bands in use and the report divides by
    // them + 1, so a reserve larger than the bands must not make it negative.
    m_peqBandsInUse = std::max(0, image.header.PeqBandsInUse());
    return KvxReadStatus::Ok;
}

namespace {

// A document is kept as it was read, values out of range and all; the user
// hears once which presets hold them, and the unit only ever gets the
// nearest legal values.
void WarnOutOfRange(const CKorvelerDoc& doc)
{
    const std::vector<std::string> lines = OutOfRangeReport(doc);
    if (lines.empty())
        return;
    std::string detail;
    for (const std::string& line : lines)
        detail += line + "\n";
    AskUser(doc.Prompt(),
            "This document holds values outside the legal ranges. They stay in the file; "
            "the unit is sent the nearest legal values.",
            MsgIcon::Warning, MsgButtons::Ok, detail);
}

} // namespace

bool CKorvelerDoc::OnOpenDocument(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    switch (ReadFileBytes(path, bytes, kKvxReadLimitBytes)) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::CannotRead: AskUser(m_prompt, kTextFailedToOpen, MsgIcon::Warning); return false;
    }
    switch (LoadFromBytes(bytes.data(), bytes.size())) {
    case KvxReadStatus::Ok:
        // A damaged or missing curves file only means no curves are shown.
        ReadCurveSidecar(path, curveFiles);
        SetPathName(path);
        SetModifiedFlag(false);
        m_history.Clear(true);
        UpdateAllViews(nullptr);
        WarnOutOfRange(*this);
        return true;
    case KvxReadStatus::OldVersion:
        // Not ours to open: becoming this file's document would let the next
        // Save overwrite it. The open document stays as it is.
        AskUser(m_prompt, kTextUnexpectedFormat, MsgIcon::Warning);
        return false;
    case KvxReadStatus::Truncated:
    case KvxReadStatus::CountsTooLarge: break;
    }
    AskUser(m_prompt, kTextUnexpectedFormat, MsgIcon::Warning);
    OnNewDocument();
    return false;
}

bool CKorvelerDoc::OnSaveDocument(const std::string& path)
{
    const SaveResult saved = SaveFileAtomically(path, SaveToBytes());
    if (!saved.Ok()) {
        AskUser(m_prompt, std::string(kTextFailedToSave) + "\n" + SaveFailureText(saved) + ".", MsgIcon::Warning);
        return false;
    }
    // The curves' file after the document's: a failure there loses no
    // preset data, and says so.
    if (const SaveResult curves = WriteCurveSidecar(path, curveFiles); !curves.Ok())
        AskUser(m_prompt,
                std::string(kTextFailedToSave) + "\n" + CurveSidecarPath(path) + ": " + SaveFailureText(curves) + ".",
                MsgIcon::Warning);
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}
