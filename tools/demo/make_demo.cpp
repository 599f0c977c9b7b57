// Renders the demo video: make_demo [OUTPUT.avi] (default demo.avi).
#include "demo_script.h"
#include "demo_video.h"

#include <opencv2/core/utils/logger.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

const char* const kUsage =
    "usage: make_demo [OUTPUT.avi]\n"
    "renders the demo video (10 s, 640 x 480, 30 fps, Motion-JPEG), always the same,\n"
    "to OUTPUT.avi (default: demo.avi); missing folders are made\n";

}  // namespace

// Exit status: 0 when the video was written or help was asked for, 2 for wrong arguments, 1 when
// the folder or file cannot be made.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    // Anything else starting with a dash is taken as a mistyped option, so such a file name needs
    // "./" before it.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::cerr << kUsage;
        return 2;
    }
    // Failures are said once, below, in the tool's words; FFmpeg's own lines
    // stay off too unless asked for.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // The final 0 keeps a value already in the environment.
    setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    const std::string path = argc == 2 ? argv[1] : "demo.avi";
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A plain name such as "demo.avi" has no parent folder, so there is nothing to make and error
    // stays clear. A folder that already exists is no error either.
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "make_demo: " << folder.string() << ": cannot be made a folder: " << error.message() << "\n";
        return 1;
    }
    if (!ostrevim::WriteDemoVideo(path, ostrevim::kDemoFrameCount)) {
        std::cerr << "make_demo: " << path << ": cannot be written\n";
        return 1;
    }
    return 0;
}
