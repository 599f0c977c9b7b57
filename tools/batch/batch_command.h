#pragma once

#include "batch_run.h"

#include <string>
#include <vector>

namespace ostrevim {

// The whole ostrevim-batch command for argv[1..]: parses, then runs the mode
// asked for. Returns the exit status.
int RunBatchCommand(const std::vector<std::string>& arguments, BatchStreams& streams);

}  // namespace ostrevim
