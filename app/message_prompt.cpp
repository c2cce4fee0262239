/*
 * Shows the core's questions in a modal QMessageBox: the program's icon and button sets are turned
 * into Qt's, the box runs until closed, and the pressed button is turned back into the program's
 * answer. Ask is AskWithDetail with an empty detail.
 */
#include "app/message_prompt.h"

#include <QMessageBox>
#include <QString>

namespace {

QMessageBox::Icon ToQtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    // None, like any value not listed, falls through to the box without an icon.
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    // A value outside the listed sets still gets a box with a lone Ok button.
    return QMessageBox::Ok;
}

MsgAnswer FromQt(int button)
{
    switch (button) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    // Ok, and any button not listed above, comes back as MsgAnswer::Ok.
    default: break;
    }
    return MsgAnswer::Ok;
}

} // namespace

MsgAnswer CMessageBoxPrompt::Ask(const std::string& text, MsgIcon icon, MsgButtons buttons)
{
    return AskWithDetail(text, std::string(), icon, buttons);
}

MsgAnswer CMessageBoxPrompt::AskWithDetail(const std::string& text, const std::string& detail, MsgIcon icon,
                                           MsgButtons buttons)
{
    QMessageBox box(ToQtIcon(icon), QStringLiteral("Korveler"), QString::fromStdString(text), ToQtButtons(buttons),
                    m_owner);
    // An empty detail leaves the informative text unset, so the box shows only the message.
    if (!detail.empty())
        box.setInformativeText(QString::fromStdString(detail));
    const int answer = box.exec();
    // A box closed without a button (window manager, Escape without a Cancel
    // button) counts as the most cautious answer offered.
    if (answer == QMessageBox::NoButton) {
        if (buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        if (buttons == MsgButtons::YesNo)
            return MsgAnswer::No;
        if (buttons == MsgButtons::AbortRetryIgnore)
            return MsgAnswer::Abort;
        // Reached for OkCancel and YesNoCancel, the two sets that offer Cancel.
        return MsgAnswer::Cancel;
    }
    return FromQt(answer);
}
