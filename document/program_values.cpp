#include "document/program_values.h"

#include "dsp/scales.h"

int unitType = kUnitTypeKV200;
int peqBandsInUse = kUnitBands;
int outputsShown = 2;
int connectionType = 0;
int comPort = 1;
int baudIndex = 6;
int showQ = 1;
int splitPos = 180;
bool unitOnline = false;
bool portOpen = false;
bool presetClipFull = false;
bool channelClipFull = false;
CKorvelerDoc* theDocument = nullptr;

void ResetProgramWideValues()
{
    unitType = kUnitTypeKV200;
    peqBandsInUse = kUnitBands;
    outputsShown = 2;
    connectionType = 0;
    comPort = 1;
    baudIndex = 6;
    showQ = 1;
    splitPos = 180;
    unitOnline = false;
    portOpen = false;
    presetClipFull = false;
    channelClipFull = false;
    theDocument = nullptr;
}
