#pragma once

#include <string>

namespace ostrevim {

// Makes the folders leading to path and checks that path can be written
// there. On failure returns false with "path: reason" in *problem.
bool PrepareOutputPath(const std::string& path, std::string* problem);

// "path: cannot be written: reason" after a write failed, with the best
// reason that can still be found.
std::string WriteFailure(const std::string& path);

}  // namespace ostrevim
