/*
 * Routes a question to the given prompt or, with none, prints it to stderr and returns the first
 * button's answer.
 */
#include "base/user_prompt.h"

#include <cstdio>

MsgAnswer AskUser(IUserPrompt* prompt, const std::string& text, MsgIcon icon, MsgButtons buttons,
                  const std::string& detail)
{
    if (prompt)
        return detail.empty() ? prompt->Ask(text, icon, buttons) : prompt->AskWithDetail(text, detail, icon, buttons);
    std::fprintf(stderr, "%s\n", text.c_str());
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
    }
    // Reached only for a buttons value outside the enumeration.
    return MsgAnswer::Ok;
}
