#pragma once
// Windows that other parts of the program provide and the main window opens.
// Each is a slot their code fills in at start-up (see main.cpp); an empty slot
// leaves its command without effect.
#include <functional>

class CKorvelerDoc;
class QWidget;

struct KorvelerWindowHooks {
    // "Preset Controller" (tool bar): the modal store/recall sheet.
    std::function<void(QWidget* parent, CKorvelerDoc& doc)> openPresetController;
    // Remote > "RS232": the modal port dialog; it sets connectionType to 1
    // when a port could be opened.
    std::function<void(QWidget* parent)> choosePort;
};

KorvelerWindowHooks& WindowHooks();
