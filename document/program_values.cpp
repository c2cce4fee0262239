#include "document/program_values.h"

#include "dsp/scales.h"

int unitType = kUnitTypeKV200;
int peqBandsInUse = kUnitBands;
int outputsShown = 2;
int comPort = 1;
int baudIndex = 6;
int showQ = 1;
int splitPos = 180;
bool presetClipFull = false;
bool channelClipFull = false;

void ResetProgramWideValues()
{
    unitType = kUnitTypeKV200;
    peqBandsInUse = kUnitBands;
    outputsShown = 2;
    comPort = 1;
    baudIndex = 6;
    showQ = 1;
    splitPos = 180;
    presetClipFull = false;
    channelClipFull = false;
}
