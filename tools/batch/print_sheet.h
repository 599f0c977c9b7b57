#pragma once

#include "batch_run.h"

namespace ostrevim {

// --print-sheet: writes the A4 page with the three markers. Returns the exit status.
int WritePrintSheet(const BatchArgs& args, BatchStreams& streams);

}  // namespace ostrevim
