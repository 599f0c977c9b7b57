// Writes the shipped marker set, or a set of N markers: make_markers DIR [N]
#include "scenes/marker_art.h"

#include <opencv2/core/utils/logger.hpp>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace {

const char* const kUsage =
    "usage: make_markers DIR [N]\n"
    "writes pat1.png, pat2.png, pat3.png, virtual1.bmp, virtual2.jpg and virtual3.bmp into DIR\n"
    "(made when missing), written over when they exist; with N (3 to 64), also\n"
    "pat4.png .. patN.png with virtual4.png .. virtualN.png, every pattern distinct\n";

}  // namespace

// Exit status: 0 when the set was written or help was asked for, 2 for wrong arguments, 1 when the
// folder or a marker file fails.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    int count = 3;
    if (argc == 3) {
        try {
            count = std::stoi(argv[2]);
        } catch (const std::exception&) {
            // Text that is no number, or one too large for int, becomes 0 and so falls under the
            // minimum of 3 checked below.
            count = 0;
        }
    }
    // The argument count is tested first, so argv[1] is only looked at when it is there.
    if ((argc != 2 && argc != 3) || argv[1][0] == '-' || count < 3 ||
        count > ostrevim::scenes::kMostNumberedPatterns) {
        std::cerr << kUsage;
        return 2;
    }
    // Failures are said once, below, in the tool's words.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    std::error_code error;
    // A folder that already exists leaves error clear.
    std::filesystem::create_directories(argv[1], error);
    if (error) {
        std::cerr << "make_markers: " << argv[1] << ": cannot be made a folder: " << error.message() << "\n";
        return 1;
    }
    // An empty result means success; otherwise it is the text named in the message.
    const std::string failed = ostrevim::scenes::WriteMarkerFiles(argv[1], count);
    if (!failed.empty()) {
        std::cerr << "make_markers: cannot write " << failed << "\n";
        return 1;
    }
    return 0;
}
