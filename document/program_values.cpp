/*
 * Defines the port and speed indices with the start values ResetProgramWideValues restores.
 */
#include "document/program_values.h"

int comPort = 1;
int baudIndex = 6;

void ResetProgramWideValues()
{
    comPort = 1;
    baudIndex = 6;
}
