#pragma once

#include <filesystem>
#include <string>

namespace ostrevim {

// Where the marker files are looked for, and why that folder was chosen.
struct MarkerFolder {
    std::string path;    // "" means the working directory
    std::string origin;  // "--markers", "working directory", "installed", "source tree"
};

// The folder both programs load the marker set from, first match wins:
// 1. requested (from --markers), when not empty, whether it exists or not;
// 2. the working directory, when it holds any of the six marker files;
// 3. PREFIX/share/ostrevim/markers, for a program installed as PREFIX/bin/NAME;
// 4. the source tree's markers/, for a program run from its build folder;
// otherwise the working directory (so the files are reported missing there).
// executable is the running program's path (empty: read /proc/self/exe).
MarkerFolder FindMarkerFolder(const std::string& requested, const std::string& executable = {});

// The running program's path, resolved (executable, or /proc/self/exe when
// empty); empty when it cannot be read.
std::filesystem::path RunningProgram(const std::string& executable);

// Whether dir holds any of the six marker files.
bool HoldsMarkerFiles(const std::string& dir);

}  // namespace ostrevim
