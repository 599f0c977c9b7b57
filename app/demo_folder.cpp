/*
 * Looks for the demo video in the working directory, then in the installed share folder, then,
 * when OSTREVIM_BUILD_DIR is defined, in the build folder. The first place that holds it ends the
 * search.
 */
#include "demo_folder.h"

#include "markers/marker_folder.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

bool HoldsDemo(const fs::path& folder)
{
    std::error_code error;
    return fs::is_regular_file(folder / kDemoVideo, error);
}

}  // namespace

std::string DemoVideoFolder(const std::string& executable)
{
    if (HoldsDemo("."))
        return {};
    const fs::path program = RunningProgram(executable);
    if (program.empty())
        return {};
    const fs::path installed = program.parent_path().parent_path() / "share" / "ostrevim";
    if (program.parent_path().filename() == "bin" && HoldsDemo(installed))
        return installed.string();
#ifdef OSTREVIM_BUILD_DIR
    std::error_code error;
    const fs::path build = fs::weakly_canonical(OSTREVIM_BUILD_DIR, error);
    // Compares whole path parts, not characters: /a/b leads /a/b/app/x but not /a/bc/x. Reaching
    // the end of build means the program lies beneath it.
    const auto [end, ignored] = std::mismatch(build.begin(), build.end(), program.begin(), program.end());
    if (!error && !build.empty() && end == build.end() && HoldsDemo(build))
        return build.string();
#endif
    return {};
}

}  // namespace ostrevim
