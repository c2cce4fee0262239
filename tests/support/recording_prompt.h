#pragma once
// An IUserPrompt that records every message and answers from a script (or
// with the first button when the script is used up). Installs itself for its
// lifetime and restores "no prompt" afterwards.
#include <deque>
#include <string>
#include <vector>

#include "document/user_prompt.h"

class RecordingPrompt final : public IUserPrompt {
public:
    struct Message {
        std::string text;
        MsgIcon icon;
        MsgButtons buttons;
        std::string detail; // the line under the text; empty when none was given
    };

    RecordingPrompt() { SetUserPrompt(this); }
    ~RecordingPrompt() override { SetUserPrompt(nullptr); }
    RecordingPrompt(const RecordingPrompt&) = delete;
    RecordingPrompt& operator=(const RecordingPrompt&) = delete;

    void Answer(MsgAnswer a) { m_answers.push_back(a); }
    const std::vector<Message>& Messages() const { return m_messages; }

    MsgAnswer Ask(const std::string& text, MsgIcon icon, MsgButtons buttons) override
    {
        return AskWithDetail(text, std::string(), icon, buttons);
    }

    MsgAnswer AskWithDetail(const std::string& text, const std::string& detail, MsgIcon icon,
                            MsgButtons buttons) override
    {
        m_messages.push_back(Message{text, icon, buttons, detail});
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
    std::deque<MsgAnswer> m_answers;
    std::vector<Message> m_messages;
};
