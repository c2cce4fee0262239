#pragma once
// The port choices both programs keep between runs in their section
// "Options", beside the "COM No" of their port list:
//   "Network Port"      the network serial server last entered,
//                       "rfc2217://HOST:PORT" or "socket://HOST:PORT"
//                       ("" before any; kept while a COM port is in use)
//   "Use Network Port"  1: the program opens that server instead of a COM port
//   "Reply Margin"      milliseconds added to every reply time-out, 0..2000
// Missing or unusable values read as their defaults (no server, the COM
// port, no margin), so a program without them behaves as before.
#include <string>

class QSettings;
class SerialLink;

struct PortPreferences {
    std::string networkPort;
    bool useNetworkPort = false;
    int replyMarginMs = 0;
};

PortPreferences ReadPortPreferences(QSettings& settings);
void WritePortPreferences(QSettings& settings, const PortPreferences& preferences);

// The link opens the port the preferences choose (the server, or the port
// list position SerialLink::PortIndex) and waits for replies with their margin.
void ApplyPortPreferences(const PortPreferences& preferences, SerialLink& link);
