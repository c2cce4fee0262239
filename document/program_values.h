#pragma once
// Program-wide values shared by the document, the unit link and the windows:
// preferences and facts of the document. They live for the whole run,
// outside the document, as plain values; the settings store reads and writes
// the persistent ones at start-up and exit. The state of the connection to
// the unit belongs to the SerialLink each program creates.

// Character codes of "1" and "2": the unit-type byte of every frame and file header.
constexpr int kUnitTypeKV200 = 49;
constexpr int kUnitTypeKV300 = 50;

extern int unitType;         // 49 = KV200, 50 = KV300; any value a file holds is kept
extern int peqBandsInUse;    // PEQ bands shown and sent (8)
extern int outputsShown;     // outputs in the settings report (2)
extern int comPort;          // serial port index, 0-based ("COM No")
extern int baudIndex;        // line speed index 0..6 ("Speed"); kept with the speed the link ends with
extern int showQ;            // non-zero: widths shown as Q, 0: as bandwidth ("Q / BW")
extern int splitPos;         // width of the tree pane in pixels ("Split Pos")
extern bool presetClipFull;  // the preset copy buffer holds a preset
extern bool channelClipFull; // the channel copy buffer holds a channel

// Puts every value above back to its start value (tests do so around each case).
void ResetProgramWideValues();
