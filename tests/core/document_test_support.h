#pragma once
// Helpers shared by the document tests: a sink that records what the
// setters send, and a fixture that gives every case fresh program-wide
// values, a fresh document and a prompt that records the messages shown.
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "base/unit_type.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

struct SentGroup {
    ParamGroup group;
    int a;
    int b;
    bool operator==(const SentGroup&) const = default;
};

inline void PrintTo(const SentGroup& s, std::ostream* os)
{
    *os << "{group " << int(s.group) << ", " << s.a << ", " << s.b << "}";
}

class RecordingSink : public IParamSink {
public:
    void SendParamGroup(CKorvelerDoc&, ParamGroup group, int a, int b) override { sent.push_back({group, a, b}); }
    void SendCurrentPreset(CKorvelerDoc&) override { ++wholePresets; }
    bool UnitOnline() const override { return online; }
    std::vector<SentGroup> sent;
    int wholePresets = 0;
    bool online = false;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.SetParamSink(&sink);
        doc.SetPrompt(&prompt);
        doc.OnNewDocument();
        sink.sent.clear();
    }
    RecordingSink sink;
    RecordingPrompt prompt;
    CKorvelerDoc doc;
};
