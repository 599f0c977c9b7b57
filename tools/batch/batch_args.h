#pragma once

#include <string>
#include <vector>

namespace ostrevim {

// What ostrevim-batch was asked to do.
enum class BatchMode { Run, ExtractPatterns, PrintSheet, Help, Version };

struct BatchArgs {
    BatchMode mode = BatchMode::Run;
    std::string input;
    std::string markersDir;     // empty: searched (working directory, installed set, source tree)
    std::string output;         // empty: no result frames written
    std::string detections;     // empty: none; "-": standard output
    std::string patternsDir;    // --extract-patterns
    std::string sheetPath;      // --print-sheet
    long frame = -1;            // --frame for --extract-patterns; -1: not given (the first frame)
    int quality = -1;           // --quality on the output video's own scale; -1: ffmpeg's default
    bool adaptive = false;
    bool steady = false;
    bool quiet = false;
};

// The arguments, or an error text for the usage message.
struct ParsedArgs {
    BatchArgs args;
    std::string error;  // empty when the arguments are usable
};

// Parses argv[1..] (without the program name).
ParsedArgs ParseBatchArgs(const std::vector<std::string>& arguments);

// The usage text printed with argument errors and for --help.
std::string BatchUsage();

// The answer to --version.
std::string BatchVersion();

}  // namespace ostrevim
