/*
 * Reads, writes and applies the port choices kept under the "Options" keys. Reading checks each
 * value and falls back to its default. Writing stores the fields as given, and applying hands the
 * choice and the margin to a SerialLink.
 */
#include "controls/port_preferences.h"

#include <QSettings>

#include "comms/port_name.h"
#include "comms/serial_link.h"

namespace {
const QString kNetworkPortKey = QStringLiteral("Options/Network Port");
const QString kUseNetworkPortKey = QStringLiteral("Options/Use Network Port");
const QString kReplyMarginKey = QStringLiteral("Options/Reply Margin");

bool IsNetworkServer(const std::string& text)
{
    const PortName name = ParsePortName(text);
    return name.Ok() && name.IsNetwork();
}
} // namespace

PortPreferences ReadPortPreferences(QSettings& settings)
{
    PortPreferences p;
    const std::string server = settings.value(kNetworkPortKey).toString().toStdString();
    if (IsNetworkServer(server))
        p.networkPort = FormatPortName(ParsePortName(server));
    // The network is used only when a usable server was read, whatever the flag says.
    p.useNetworkPort = !p.networkPort.empty() && settings.value(kUseNetworkPortKey, 0).toInt() != 0;
    bool ok = false;
    const int margin = settings.value(kReplyMarginKey, 0).toInt(&ok);
    // A margin that is not a number, or that fails ReplyMarginValid, reads as 0.
    p.replyMarginMs = ok && ReplyMarginValid(margin) ? margin : 0;
    return p;
}

void WritePortPreferences(QSettings& settings, const PortPreferences& preferences)
{
    settings.setValue(kNetworkPortKey, QString::fromStdString(preferences.networkPort));
    settings.setValue(kUseNetworkPortKey, preferences.useNetworkPort ? 1 : 0);
    settings.setValue(kReplyMarginKey, preferences.replyMarginMs);
}

void ApplyPortPreferences(const PortPreferences& preferences, SerialLink& link)
{
    link.SetNamedPort(preferences.useNetworkPort ? preferences.networkPort : std::string());
    link.SetReplyMarginMs(preferences.replyMarginMs);
}
