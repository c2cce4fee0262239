#pragma once
// The unit type byte and the link values that still live outside their
// owner. The state of the connection to the unit belongs to the SerialLink
// each program creates.

// Character codes of "1" and "2": the unit-type byte of every frame and file header.
constexpr int kUnitTypeKV200 = 49;
constexpr int kUnitTypeKV300 = 50;

extern int comPort;   // serial port index, 0-based ("COM No")
extern int baudIndex; // line speed index 0..6 ("Speed"); kept with the speed the link ends with

// Puts every value above back to its start value (tests do so around each case).
void ResetProgramWideValues();
