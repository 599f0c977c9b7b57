#pragma once

#include <ostream>
#include <string>

namespace ostrevim {

// Makes the folders leading to path and checks that path can be written
// there. On failure returns false with "path: reason" in *problem.
bool PrepareOutputPath(const std::string& path, std::string* problem);

// "path: cannot be written: reason" after a write failed, with the best
// reason that can still be found.
std::string WriteFailure(const std::string& path);

// Starts a line that tells why the tool fails, with the tool's name as its
// bad arguments are told: Failure(err) << path << ": is empty\n".
inline std::ostream& Failure(std::ostream& err) { return err << "ostrevim-batch: "; }

}  // namespace ostrevim
