#pragma once
// The document's only way out to the unit: after storing a value a setter
// hands the parameter group to the document's sink. The document never sees
// the link itself; the program hands in its unit link at start-up and tests
// a recorder. With no sink nothing is sent.

class CKorvelerDoc;

// Parameter groups of the unit's command set; the values are the group
// bytes on the wire.
enum class ParamGroup : int {
    Delay = 1,
    Gain = 2,
    PeqBandGroup = 3,
    HighPass = 11,
    LowPass = 12,
    GainZero = 22,
    LimiterTimes = 26,
    LimiterLevel = 27,
    StorePreset = 28,
    RecallPreset = 29,
};

class IParamSink {
public:
    virtual ~IParamSink() = default;
    // a is the 1-based output (or preset number), b the 1-based band or 0.
    // The sink decides whether anything goes out (only while the unit is online).
    virtual void SendParamGroup(CKorvelerDoc& doc, ParamGroup group, int a, int b) = 0;
    // Every parameter group of the current preset, as after a pasted channel;
    // like SendParamGroup it sends only while the unit is online.
    virtual void SendCurrentPreset(CKorvelerDoc& /*doc*/) {}
    // The unit is on line, so edits that change more than one group (a
    // pasted channel) go out as the whole current preset.
    virtual bool UnitOnline() const { return false; }
};
