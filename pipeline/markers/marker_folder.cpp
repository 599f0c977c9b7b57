/*
 * Chooses the folder the marker files are loaded from, returning at the first candidate that fits.
 * Guessed folders must pass HoldsMarkerFiles, and the last two are worked out from the path
 * RunningProgram gives. Filesystem failures arrive as error codes and rule a candidate out.
 */
#include "markers/marker_folder.h"

#include "markers/marker_set.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

bool IsInside(const fs::path& path, const fs::path& folder)
{
    // Compares whole path components, so /a/build2 does not count as inside /a/build. Reaching the
    // folder's end means all its components matched.
    const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return !folder.empty() && end == folder.end();
}

}  // namespace

fs::path RunningProgram(const std::string& executable)
{
    std::error_code error;
    const fs::path path = executable.empty() ? fs::read_symlink("/proc/self/exe", error) : fs::path(executable);
    if (error)
        return {};
    // Links are followed, so a program started through a link elsewhere is still traced to its
    // real folder.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path : resolved;
}

bool HoldsMarkerFiles(const std::string& dir)
{
    const fs::path base = dir.empty() ? fs::path(".") : fs::path(dir);
    std::error_code error;
    for (const auto* files : {&kPatternFiles, &kReplacementFiles})
        for (const char* file : *files)
            if (fs::exists(base / file, error))
                return true;
    return false;
}

MarkerFolder FindMarkerFolder(const std::string& requested, const std::string& executable)
{
    if (!requested.empty())
        return {requested, "--markers"};
    if (HoldsMarkerFiles({}))
        return {{}, "working directory"};
    const fs::path program = RunningProgram(executable);
    if (!program.empty()) {
        // For /opt/x/bin/tool this gives /opt/x/share/ostrevim/markers.
        const fs::path installed = program.parent_path().parent_path() / "share" / "ostrevim" / "markers";
        if (program.parent_path().filename() == "bin" && HoldsMarkerFiles(installed.string()))
            return {installed.string(), "installed"};
#if defined(OSTREVIM_BUILD_DIR) && defined(OSTREVIM_SOURCE_MARKERS)
        std::error_code error;
        // Resolved like the program's path; otherwise a build folder reached through a link would
        // not match.
        const fs::path build = fs::weakly_canonical(OSTREVIM_BUILD_DIR, error);
        if (!error && IsInside(program, build) && HoldsMarkerFiles(OSTREVIM_SOURCE_MARKERS))
            return {OSTREVIM_SOURCE_MARKERS, "source tree"};
#endif
    }
    return {{}, "working directory"};
}

}  // namespace ostrevim
