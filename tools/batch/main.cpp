#include "batch_command.h"
#include "kept_memory.h"

#include <opencv2/core/utils/logger.hpp>

#include <algorithm>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    ostrevim::KeepFreedMemory();
    // The library's own warnings (backends tried and failed) would bury ours.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ostrevim::BatchStreams streams{std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
    try {
        return ostrevim::RunBatchCommand(arguments, streams);
    } catch (...) {
        // Every mode reports its own failures; this is for what none foresaw.
        std::cerr << "ostrevim-batch: " << ostrevim::CurrentFailure() << "\n";
        return ostrevim::kExitFailure;
    }
}
