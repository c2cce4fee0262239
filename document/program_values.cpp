#include "document/program_values.h"

int unitType = kUnitTypeKV200;
int comPort = 1;
int baudIndex = 6;

void ResetProgramWideValues()
{
    unitType = kUnitTypeKV200;
    comPort = 1;
    baudIndex = 6;
}
