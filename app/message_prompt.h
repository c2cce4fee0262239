#pragma once
// The program's answer to questions from the core: a QMessageBox captioned
// with the program's title, owned by the main window when there is one.
#include "base/user_prompt.h"

class QWidget;

class CMessageBoxPrompt : public IUserPrompt {
public:
    explicit CMessageBoxPrompt(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    MsgAnswer Ask(const std::string& text, MsgIcon icon, MsgButtons buttons) override;
    // The detail is the box's informative text, under the message.
    MsgAnswer AskWithDetail(const std::string& text, const std::string& detail, MsgIcon icon,
                            MsgButtons buttons) override;

private:
    QWidget* m_owner;
};
