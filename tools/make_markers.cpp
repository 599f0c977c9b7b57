// Writes the shipped marker set: make_markers DIR
#include "scenes/marker_art.h"

#include <opencv2/core/utils/logger.hpp>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

const char* const kUsage =
    "usage: make_markers DIR\n"
    "writes pat1.png, pat2.png, pat3.png, virtual1.bmp, virtual2.jpg and virtual3.bmp into DIR\n"
    "(made when missing), written over when they exist\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << kUsage;
        return 2;
    }
    // Failures are said once, below, in the tool's words.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (error) {
        std::cerr << "make_markers: " << argv[1] << ": cannot be made a folder: " << error.message() << "\n";
        return 1;
    }
    const std::string failed = ostrevim::scenes::WriteMarkerFiles(argv[1]);
    if (!failed.empty()) {
        std::cerr << "make_markers: cannot write " << failed << "\n";
        return 1;
    }
    return 0;
}
