#pragma once
// The measurement and target curves of each output, remembered in a small
// JSON file beside the document ("Name.kvx" keeps them in
// "Name.curves.json"), so that the .kvx file stays exactly as the unit's
// tools have always written it. Paths are kept relative to the document's
// folder where they can be, so a project folder moves as a whole.
//
//   {"version": 1, "outputs": [
//     {"output": 1, "measurement": "meas/woofer.txt", "target": "", "tilt": 0.0},
//     {"output": 2, "measurement": "", "target": "house.txt", "tilt": 0.0}]}
#include <array>
#include <string>

#include "base/safe_save.h"

struct OutputCurveFiles {
    std::string measurement; // absolute path; empty: none
    std::string target;      // absolute path; empty: the tilt (0: flat)
    double tiltDbPerOctave = 0.0;

    bool Empty() const { return measurement.empty() && target.empty() && tiltDbPerOctave == 0.0; }
    bool operator==(const OutputCurveFiles&) const = default;
};

struct CurveSidecar {
    std::array<OutputCurveFiles, 2> outputs;

    bool Empty() const { return outputs[0].Empty() && outputs[1].Empty(); }
    bool operator==(const CurveSidecar&) const = default;
};

// "dir/Name.kvx" -> "dir/Name.curves.json".
std::string CurveSidecarPath(const std::string& documentPath);

enum class SidecarReadStatus {
    Ok,
    Missing,   // no such file: nothing remembered
    Malformed, // not the JSON described above: nothing taken from it
};
// Reads the curves remembered for a document; paths come back absolute.
SidecarReadStatus ReadCurveSidecar(const std::string& documentPath, CurveSidecar& curves);

// Writes the curves beside the document by the safe save (the previous file
// stays whole when writing fails); with nothing to remember, removes a
// sidecar left from before instead.
SaveResult WriteCurveSidecar(const std::string& documentPath, const CurveSidecar& curves);
