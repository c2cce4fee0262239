#pragma once
// Base of every fixture that touches the program-wide values (unit type,
// PEQ bands, port and speed, width display, tree width, clip flags): they
// are put back to their start values before the fixture's own members are
// made, and again after the last of them is gone, so no case sees what an
// earlier one, or a window it closed, left behind.
#include <gtest/gtest.h>

#include "document/program_values.h"

class ProgramValuesTest : public ::testing::Test {
protected:
    ProgramValuesTest() { ResetProgramWideValues(); }
    ~ProgramValuesTest() override { ResetProgramWideValues(); }
};
