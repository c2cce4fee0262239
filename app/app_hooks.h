#pragma once
// Windows of the unit link that the main window opens. The application owns
// one set (CKorvelerApp::Windows), which starts out as the program's own
// (ProgramWindows: the Preset Controller sheet and the port dialog); tests
// put stand-ins into their app's set so no modal window blocks them. An
// empty slot leaves its command without effect.
#include <functional>

class CKorvelerDoc;
class QWidget;
class SerialLink;
struct PortPreferences;

struct KorvelerWindowHooks {
    // "Preset Controller" (tool bar): the modal store/recall sheet.
    std::function<void(QWidget* parent, CKorvelerDoc& doc, SerialLink& link)> openPresetController;
    // Remote > "RS232": the modal port dialog; it sets the link's connection
    // type to 1 when a port could be opened, and keeps the network entry and
    // reply margin in preferences.
    std::function<void(QWidget* parent, SerialLink& link, PortPreferences& preferences)> choosePort;
};

KorvelerWindowHooks ProgramWindows();
