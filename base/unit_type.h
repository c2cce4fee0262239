#pragma once
// The unit-type byte: the character codes of "1" and "2", carried by every
// frame and every file header. The document keeps the type its file holds,
// the link the one its unit reported.

constexpr int kUnitTypeKV200 = 49;
constexpr int kUnitTypeKV300 = 50;
