#pragma once
// The preset document: ten presets by four channels by twelve PEQ bands,
// the texts and slot table as arrays per record and each channel as one
// ChannelSettings record, the accessors every other
// part reads and changes presets through, the .kvx file and the copy buffers.
// Every accessor works on currentPreset, a record index 0..9; slots reach a
// record through presetOrder. Only channels 0 and 1 ("Output 1", "Output 2")
// are edited or sent; channels 2 and 3 and bands 8..11 are kept and copied.
#include "document/curve_sidecar.h"
#include "document/document_base.h"
#include "document/edit_history.h"
#include "document/param_fields.h"
#include "document/param_sink.h"
#include "document/preset_record.h"
#include "base/unit_type.h"
#include "dsp/response.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kNameMaxChars = 16;
constexpr int kNotesShownChars = 240;
// Shown in place of a name for a slot whose table entry names no record.
constexpr const char* kNoPresetName = "(no preset)";

// Both outputs share the unit's delay memory: at most 2038 steps of 1/96 ms
// (about 21.2 ms) for outputs 1 and 2 together.
constexpr std::uint16_t MaxDelaySum = 2038;

// Outputs in the settings report and the unit sheet.
constexpr int kOutputsShown = 2;

class IUserPrompt;

class CKorvelerDoc : public CDocumentBase {
public:
    CKorvelerDoc();

    // ---- data (parallel arrays, indexed [record][channel][band]) ----
    int currentPreset = 0;
    char16_t spareText[kPresetCount][kSpareTextUnits] = {};
    char16_t notes[kPresetCount][kNotesUnits] = {};
    char16_t name[kPresetCount][kNameUnits] = {};
    std::int16_t presetOrder[kPresetCount] = {};
    std::int32_t spareValue[kPresetCount] = {};
    // Every output's settings as one record (preset_record.h, whose table of
    // fields the file and the setters follow), indexed [record][channel].
    ChannelSettings channel[kPresetCount][kChannelCount] = {};
    PresetClip presetClip;
    ChannelClip channelClip;

    // ---- what travels with the document besides the records ----
    // PEQ bands shown and sent: 8 for a new document, the file's bands less
    // its reserve for an opened one (never below 0).
    int PeqBandsInUse() const { return m_peqBandsInUse; }
    void SetPeqBandsInUse(int bands) { m_peqBandsInUse = bands; }
    // The unit type the document is for (kUnitTypeKV200 or kUnitTypeKV300;
    // any other value a file holds is kept): its file header and build file
    // carry it. KV200 for the first document; New keeps the type, Open takes
    // the file's, a unit of the other type on connect changes it.
    int UnitType() const { return m_unitType; }
    void SetUnitType(int code) { m_unitType = code; }
    // The copy buffers hold a preset / a channel (they survive New and Open).
    bool PresetClipFull() const { return m_presetClipFull; }
    bool ChannelClipFull() const { return m_channelClipFull; }

    // Where the setters send their parameter groups; nullptr (the start)
    // sends nothing. The program hands in its unit link, tests a recorder.
    void SetParamSink(IParamSink* sink) { m_sink = sink; }
    IParamSink* ParamSink() const { return m_sink; }
    // Where the document's file operations and the windows working on it
    // ask the user (not owned); nullptr (the start) writes to stderr. The
    // program hands in its message boxes, tests their script.
    void SetPrompt(IUserPrompt* prompt) { m_prompt = prompt; }
    IUserPrompt* Prompt() const { return m_prompt; }

    // ---- accessors on currentPreset; ch 0..3, band 0..11 ----
    // Every setter stores, sends its parameter group through the installed
    // sink (channel + 1, band + 1 or 0), then marks the document modified.
    int GetHighPassFreq(int ch) const;
    void SetHighPassFreq(int v, int ch);
    int GetHighPassType(int ch) const;
    void SetHighPassType(int v, int ch);
    int GetLowPassFreq(int ch) const;
    void SetLowPassFreq(int v, int ch);
    int GetLowPassType(int ch) const;
    void SetLowPassType(int v, int ch);

    int GetPeqFreq(int ch, int band) const;
    void SetPeqFreq(int v, int ch, int band);
    void SetPeqFreqGain(int freq, int gainTenths, int ch, int band);
    int GetPeqGain(int ch, int band) const; // signed tenths of a dB
    void SetPeqGain(int v, int ch, int band);
    int GetPeqWidth(int ch, int band) const;
    void SetPeqWidth(int v, int ch, int band);
    int GetPeqBypass(int ch, int band) const;
    void SetPeqBypass(int flag, int ch, int band); // any non-zero flag stores 1
    int GetPeqType(int ch, int band) const;
    void SetPeqType(int v, int ch, int band);

    int GetGain(int ch) const;   // clamped to 30..450 whatever is stored
    void SetGain(int v, int ch); // stores clamp(v, 30, 450)
    int GetMute(int ch) const;   // 0 or 1
    void SetMute(int flag, int ch);
    int GetInvert(int ch) const; // 0 or 1
    void SetInvert(int flag, int ch);
    int GetDelay(int ch) const;
    void SetDelay(int v, int ch);        // limited so that outputs 1 and 2 together stay within MaxDelaySum
    int GetLimiterLevel(int ch) const;   // low 8 bits: the threshold is -N dB
    void SetLimiterLevel(int v, int ch); // stores v modulo 256

    int LimiterAttackIndex(int ch) const;
    int LimiterReleaseIndex(int ch) const;

    // ---- preset level ----
    void SetCurrentPreset(int record); // ignored outside 0..9
    int SlotOfCurrentPreset() const;   // 0 when no slot shows the current record
    // presetOrder[slot], or -1 when slot or its entry (a file may hold any
    // value) names no record.
    int RecordOfSlot(int slot) const;
    // Why a slot that names no record is not opened, sent, stored or built.
    std::string SlotWithoutRecordText(int slot) const;
    // record < 0 means the current preset.
    const char16_t* GetNamePtr(int record) const;
    void SetName(int record, const std::string& utf8); // at most 16 code units kept
    std::string GetName(int record) const;             // UTF-8, at most 16 code units
    std::string GetNotes() const;                      // UTF-8, at most 240 code units
    // Program-side writers of the texts only the file carries (the CLI, tests).
    void SetNotes(int record, const std::string& utf8);
    void SetSpareText(int record, const std::string& utf8);
    void InitPresets();
    // The new-document initialisation; run by New and at start-up.
    bool OnNewDocument();

    // One channel or one whole record gathered from / scattered into the
    // parallel arrays, field by field.
    ChannelSettings GetChannelSettings(int record, int ch) const;
    void SetChannelSettings(int record, int ch, const ChannelSettings& cs);
    PresetRecord GetPresetRecord(int record) const;
    void SetPresetRecord(int record, const PresetRecord& rec);

    // ---- copy buffers (slots go through presetOrder) ----
    void CopyPreset(int slot);
    void PastePreset(int slot);
    void CopyChannel(int ch);
    void PasteChannel(int ch);
    // Sends the whole current preset through the sink (a no-op without one).
    void SendCurrentPreset();

    // ---- .kvx file ----
    // Bytes of the document as it is written to a file (always version 5901).
    std::vector<std::uint8_t> SaveToBytes() const;
    // Reads a whole .kvx image. Parsing happens on a scratch copy: on Ok the
    // records the file covers, the unit type and the bands in use are replaced
    // (records, channels and bands beyond the file's counts keep their
    // values); on any other status nothing in the document or the program
    // values has changed. Neither currentPreset, the path, the modified flag
    // nor the copy buffers are touched.
    KvxReadStatus LoadFromBytes(const std::uint8_t* data, std::size_t size);

    // Open and save of a document file, as File > Open and File > Save run
    // them. Errors are shown through AskUser with
    // the standard texts ("Unexpected file format.", "Failed to open
    // document.", "Failed to save document."); a failed save adds the
    // system's reason on a second line. On success the path is set, the
    // modified flag cleared and the views updated.
    // A malformed or truncated file leaves a new untitled document; a file of
    // a version below 5900 is refused and the open document stays as it
    // was. Only the bytes the header's layout covers are read; whatever
    // follows them is ignored, however long.
    bool OnOpenDocument(const std::string& path);
    bool OnSaveDocument(const std::string& path);

    // ---- measurement curves ----
    // The measurement and target files of each output, kept beside the
    // document (curve_sidecar.h): read when a file opens, written when it is
    // saved, cleared by a new document. Not preset data: no undo.
    CurveSidecar curveFiles;

    // Sets bands 1..8 of output ch of preset record `record` in one undo
    // step (a PEQ fit, a filter text), and sends the bands that changed
    // while that record is the one the unit plays.
    void SetUnitBandsOf(int record, int ch, const std::array<PeqBandParams, kUnitBands>& bands);

    // ---- undo history ----
    // Every change of preset data is made inside an EditScope: it keeps the
    // records the edit may touch (key.record, or all of them for -1) and
    // hands them, before and after, to the history when it ends. Scopes nest
    // and only the outermost records, so an edit made of several setter
    // calls (a type change that also fits the width into the new type's
    // range) is one entry under the outer key.
    class EditScope {
    public:
        EditScope(CKorvelerDoc& doc, const EditKey& key);
        ~EditScope();
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        CKorvelerDoc& m_doc;
        EditKey m_key;
        bool m_outer;
        std::vector<RecordChange> m_changes;
    };
    // The key of an edit of the current preset on output ch (and band).
    EditKey CurrentKey(EditKind kind, int ch, int band = -1) const;

    CEditHistory& History() { return m_history; }
    const CEditHistory& History() const { return m_history; }
    // Restore the records of the last (next) entry, send the groups whose
    // values differ on the current preset while the unit is on line, set
    // the modified flag from the save point and update the views. False when
    // there is nothing to undo (redo).
    bool Undo();
    bool Redo();

    // Clearing the flag marks the save point of the history as well: the
    // document is now the one in its file.
    void SetModifiedFlag(bool modified = true) override;

private:
    const ChannelSettings& Channel(int ch) const { return channel[currentPreset][ch]; }
    // The shape of every setter: inside an edit scope, store(channel of the
    // current preset), send the groups of the edit's field, mark modified.
    template <class Store> void EditChannel(EditKind kind, int ch, int band, Store store);
    void Send(ParamGroup group, int ch, int band);
    void SendField(ChannelField field, int ch, int band);
    EditKey TextKey(EditKind kind, int record) const;
    void ApplyEntry(const EditEntry& entry, bool undo);

    CEditHistory m_history;
    int m_editDepth = 0;
    int m_peqBandsInUse = 8;
    int m_unitType = kUnitTypeKV200;
    bool m_presetClipFull = false;
    bool m_channelClipFull = false;
    IParamSink* m_sink = nullptr;
    IUserPrompt* m_prompt = nullptr;
};
