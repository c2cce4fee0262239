#pragma once
// The company key under which the programs keep their settings.
inline constexpr char kCompanyName[] = "ZEV Electronics Applications";
