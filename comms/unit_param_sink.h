#pragma once
// The program's parameter sink: every setter's group goes to the unit through
// the link (only while it is ready), and a pasted channel sends the whole
// current preset. It sits above both the single-group sender and the preset
// transfers, which therefore never need each other.
#include "document/param_sink.h"

class CKorvelerDoc;
class SerialLink;

class CUnitParamSink final : public IParamSink {
public:
    explicit CUnitParamSink(SerialLink& link) : m_link(link) {}
    void SendParamGroup(CKorvelerDoc& doc, ParamGroup group, int a, int b) override;
    void SendCurrentPreset(CKorvelerDoc& doc) override;
    bool UnitOnline() const override;

private:
    SerialLink& m_link;
};
