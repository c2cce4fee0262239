/*
 * Reads and writes the JSON sidecar of a document's curve files. Writing turns absolute paths
 * relative to the document's folder where possible, reading turns them back into absolute ones,
 * and empty paths pass through both. Reading is all or nothing: the result is cleared first and
 * filled only when the whole file checks out.
 */
#include "document/curve_sidecar.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The sidecar is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kSidecarMaxBytes = 1u << 20;

fs::path Folder(const std::string& documentPath) { return fs::path(documentPath).parent_path(); }

// Relative paths, and any path when the folder is empty, are kept. lexically_relative gives an
// empty path when no relative form exists, and the absolute one stays; "/p/meas/w.txt" in "/p"
// becomes "meas/w.txt".
std::string Relative(const std::string& path, const fs::path& folder)
{
    if (path.empty())
        return path;
    const fs::path p(path);
    if (folder.empty() || !p.is_absolute())
        return p.generic_string();
    const fs::path rel = p.lexically_relative(folder);
    return rel.empty() ? p.generic_string() : rel.generic_string();
}

std::string Absolute(const std::string& path, const fs::path& folder)
{
    if (path.empty())
        return path;
    const fs::path p(path);
    // "meas/w.txt" in "/p" gives "/p/meas/w.txt"; lexically_normal folds any "." and "..".
    return (p.is_absolute() ? p : (folder / p)).lexically_normal().string();
}

} // namespace

std::string CurveSidecarPath(const std::string& documentPath)
{
    fs::path p(documentPath);
    // A name without an extension gets ".curves.json" appended.
    p.replace_extension(".curves.json");
    return p.string();
}

SidecarReadStatus ReadCurveSidecar(const std::string& documentPath, CurveSidecar& curves)
{
    curves = {};
    const std::string path = CurveSidecarPath(documentPath);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // Any file_size error, a missing file among them, counts as Missing.
    if (ec)
        return SidecarReadStatus::Missing;
    if (size > kSidecarMaxBytes)
        return SidecarReadStatus::Malformed;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parsing with exceptions off: bad JSON comes back discarded instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("outputs") || !j["outputs"].is_array())
        return SidecarReadStatus::Malformed;
    CurveSidecar read;
    const fs::path folder = Folder(documentPath);
    for (const nlohmann::json& o : j["outputs"]) {
        if (!o.is_object() || !o.contains("output") || !o["output"].is_number_integer())
            return SidecarReadStatus::Malformed;
        const int n = o["output"].get<int>();
        if (n < 1 || n > 2)
            return SidecarReadStatus::Malformed;
        // A second entry for the same output overwrites the first.
        OutputCurveFiles& f = read.outputs[static_cast<std::size_t>(n - 1)];
        const auto text = [&o](const char* key) {
            // A missing or non-string key gives an empty path; a missing tilt stays 0.
            return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
        };
        f.measurement = Absolute(text("measurement"), folder);
        f.target = Absolute(text("target"), folder);
        if (o.contains("tilt") && o["tilt"].is_number())
            f.tiltDbPerOctave = o["tilt"].get<double>();
    }
    // Assigned only after every entry passed, so a Malformed read leaves curves empty.
    curves = read;
    return SidecarReadStatus::Ok;
}

SaveResult WriteCurveSidecar(const std::string& documentPath, const CurveSidecar& curves)
{
    const std::string path = CurveSidecarPath(documentPath);
    if (curves.Empty()) {
        std::error_code ec;
        fs::remove(path, ec); // nothing to remember; a missing file is fine
        return {};
    }
    const fs::path folder = Folder(documentPath);
    nlohmann::ordered_json j;
    // Written for the reader, though ReadCurveSidecar does not check it.
    j["version"] = 1;
    j["outputs"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < curves.outputs.size(); ++i) {
        const OutputCurveFiles& f = curves.outputs[i];
        j["outputs"].push_back({{"output", static_cast<int>(i + 1)},
                                {"measurement", Relative(f.measurement, folder)},
                                {"target", Relative(f.target, folder)},
                                {"tilt", f.tiltDbPerOctave}});
    }
    // Invalid UTF-8 in a path is replaced, not thrown on.
    const std::string text = j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return SaveFileAtomically(path, text.data(), text.size());
}
