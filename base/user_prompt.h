#pragma once
// Questions and messages to the user leave the core through this interface:
// the windows show message boxes with the program's own texts, the
// command-line tool prints to stderr, tests script the answers.
#include <string>

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore };
enum class MsgAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // text is UTF-8; returns the button the user chose.
    virtual MsgAnswer Ask(const std::string& text, MsgIcon icon, MsgButtons buttons) = 0;
    // The same with a line of detail under the message (the reason the system
    // gave for a failure). A prompt with no place of its own for it shows it
    // as a paragraph after the text.
    virtual MsgAnswer AskWithDetail(const std::string& text, const std::string& detail, MsgIcon icon,
                                    MsgButtons buttons)
    {
        return Ask(detail.empty() ? text : text + "\n\n" + detail, icon, buttons);
    }
};

// Asks through prompt, the one whoever composed the caller handed it (the
// application's message boxes, a test's script). With none (nullptr: a tool
// without windows), the message goes to stderr and the answer is the first
// button's (Ok, Yes or Abort); a detail goes on the line after the text.
MsgAnswer AskUser(IUserPrompt* prompt, const std::string& text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok,
                  const std::string& detail = {});
