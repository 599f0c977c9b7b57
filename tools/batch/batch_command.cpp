#include "batch_command.h"

#include "pattern_extraction.h"
#include "print_sheet.h"

namespace ostrevim {

int RunBatchCommand(const std::vector<std::string>& arguments, BatchStreams& streams)
{
    const ParsedArgs parsed = ParseBatchArgs(arguments);
    if (!parsed.error.empty()) {
        streams.err << "ostrevim-batch: " << parsed.error << "\n" << BatchUsage();
        return kExitUsage;
    }
    switch (parsed.args.mode) {
    case BatchMode::Help:
        streams.out << BatchUsage();
        return kExitOk;
    case BatchMode::ExtractPatterns:
        return ExtractPatterns(parsed.args, streams);
    case BatchMode::PrintSheet:
        return WritePrintSheet(parsed.args, streams);
    case BatchMode::Run:
        break;
    }
    return RunFrames(parsed.args, streams);
}

}  // namespace ostrevim
