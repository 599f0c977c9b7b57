#include "print_sheet.h"

namespace ostrevim {

int WritePrintSheet(const BatchArgs& args, BatchStreams& streams)
{
    streams.err << args.sheetPath << ": not available yet\n";
    return kExitFailure;
}

}  // namespace ostrevim
