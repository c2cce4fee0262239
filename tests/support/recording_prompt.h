#pragma once
// An IUserPrompt that records every message and answers from a script (or
// with the first button when the script is used up). A test hands it to what
// it builds (a document's or a link's SetPrompt, the application's options)
// as the program hands in its message boxes. The one prompt of every core,
// GUI and e2e test.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/user_prompt.h"

class RecordingPrompt final : public IUserPrompt {
public:
    struct Message {
        std::string text;
        MsgIcon icon;
        MsgButtons buttons;
        std::string detail; // the line under the text; empty when none was given
    };

    RecordingPrompt() = default;
    RecordingPrompt(const RecordingPrompt&) = delete;
    RecordingPrompt& operator=(const RecordingPrompt&) = delete;

    void Answer(MsgAnswer a) { m_answers.push_back(a); }
    // Runs while each message is up, before it is answered (a test puts a
    // missing file back as the user would); nullptr runs nothing.
    void OnAsk(std::function<void()> action) { m_onAsk = std::move(action); }
    const std::vector<Message>& Messages() const { return m_messages; }
    // The texts alone, in the order shown.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const Message& m : m_messages)
            out.push_back(m.text);
        return out;
    }
    void Clear() { m_messages.clear(); }

    MsgAnswer Ask(const std::string& text, MsgIcon icon, MsgButtons buttons) override
    {
        return AskWithDetail(text, std::string(), icon, buttons);
    }

    MsgAnswer AskWithDetail(const std::string& text, const std::string& detail, MsgIcon icon,
                            MsgButtons buttons) override
    {
        m_messages.push_back(Message{text, icon, buttons, detail});
        if (m_onAsk)
            m_onAsk();
        if (!m_answers.empty()) {
            const MsgAnswer a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
        case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
        default: return MsgAnswer::Ok;
        }
    }

private:
    std::function<void()> m_onAsk;
    std::deque<MsgAnswer> m_answers;
    std::vector<Message> m_messages;
};
