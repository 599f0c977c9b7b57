#include "batch_command.h"

#include "frame_source.h"
#include "pattern_extraction.h"
#include "print_sheet.h"
#include "run_settings.h"

namespace ostrevim {
namespace {

bool AdaptiveOn() { return true; }

// --adaptive answers the run setting's query for this command only.
class AdaptiveForCommand {
public:
    explicit AdaptiveForCommand(bool on) : saved_(Settings().adaptive)
    {
        if (on)
            Settings().adaptive = AdaptiveOn;
    }
    ~AdaptiveForCommand() { Settings().adaptive = saved_; }
    AdaptiveForCommand(const AdaptiveForCommand&) = delete;
    AdaptiveForCommand& operator=(const AdaptiveForCommand&) = delete;

private:
    bool (*saved_)();
};

}  // namespace

int RunBatchCommand(const std::vector<std::string>& arguments, BatchStreams& streams)
{
    QuietVideoLibraries();
    const ParsedArgs parsed = ParseBatchArgs(arguments);
    if (!parsed.error.empty()) {
        streams.err << "ostrevim-batch: " << parsed.error << "\n" << BatchUsage();
        return kExitUsage;
    }
    const AdaptiveForCommand adaptive(parsed.args.adaptive);
    switch (parsed.args.mode) {
    case BatchMode::Help:
        streams.out << BatchUsage();
        return kExitOk;
    case BatchMode::Version:
        streams.out << BatchVersion();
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
