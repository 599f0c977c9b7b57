/*
 * Carries one command from its argument words to its exit status. RunBatchCommand parses the
 * words, stops with the usage text on an error, and otherwise hands the arguments to the function
 * for the mode. While that function runs, two SettingForCommand objects hold the run settings that
 * the flags switched on.
 */
#include "batch_command.h"

#include "frame_source.h"
#include "pattern_extraction.h"
#include "print_sheet.h"
#include "run_settings.h"

namespace ostrevim {
namespace {

bool On() { return true; }

// --adaptive and --steady answer a run setting's query for this command only.
class SettingForCommand {
public:
    // The old query is saved before it is replaced. With the flag off it stays in force, so an
    // option can switch a setting on but not off.
    SettingForCommand(bool (*RunSettings::*query)(), bool on) : query_(query), saved_(Settings().*query)
    {
        if (on)
            Settings().*query = On;
    }
    ~SettingForCommand() { Settings().*query_ = saved_; }
    SettingForCommand(const SettingForCommand&) = delete;
    SettingForCommand& operator=(const SettingForCommand&) = delete;

private:
    bool (*RunSettings::*query_)();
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
    // Named locals, because a temporary would put the old query back at once.
    const SettingForCommand adaptive(&RunSettings::adaptive, parsed.args.adaptive);
    const SettingForCommand steady(&RunSettings::steady, parsed.args.steady);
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
