#pragma once
// Helpers shared by the document tests: a sink that records what the
// setters send, a prompt that records the messages shown, and a fixture that
// gives every case fresh program-wide values and a fresh document.
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "document/program_values.h"
#include "document/user_prompt.h"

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
    void SendParamGroup(CKorvelerDoc&, ParamGroup group, int a, int b) override
    {
        sent.push_back({group, a, b});
    }
    void SendCurrentPreset(CKorvelerDoc&) override { ++wholePresets; }
    bool UnitOnline() const override { return online; }
    std::vector<SentGroup> sent;
    int wholePresets = 0;
    bool online = false;
};

class RecordingPrompt : public IUserPrompt {
public:
    MsgAnswer Ask(const std::string& text, MsgIcon icon, MsgButtons) override
    {
        messages.push_back(text);
        icons.push_back(icon);
        return MsgAnswer::Ok;
    }
    std::vector<std::string> messages;
    std::vector<MsgIcon> icons;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramWideValues();
        SetParamSink(&sink);
        SetUserPrompt(&prompt);
        doc.OnNewDocument();
        sink.sent.clear();
    }
    void TearDown() override
    {
        SetParamSink(nullptr);
        SetUserPrompt(nullptr);
        ResetProgramWideValues();
    }
    RecordingSink sink;
    RecordingPrompt prompt;
    CKorvelerDoc doc;
};
