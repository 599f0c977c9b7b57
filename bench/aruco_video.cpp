// OpenCV's ArUco detector over every frame of a video, as a whole process to
// time beside ostrevim-batch: ostrevim-aruco-video [--subpix] [--aruco3] VIDEO
#include "aruco_twin.h"

#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Options and the path may come in any order. An unknown option or a second path clears
        // path and sets i to argc, which ends the loop and leads to the usage text.
        if (std::strcmp(argv[i], "--subpix") == 0)
            parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
        else if (std::strcmp(argv[i], "--aruco3") == 0)
            parameters->useAruco3Detection = true;
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (!path) {
        std::fprintf(stderr, "usage: ostrevim-aruco-video [--subpix] [--aruco3] VIDEO\n");
        return 2;
    }
    cv::VideoCapture capture(path);
    if (!capture.isOpened()) {
        std::fprintf(stderr, "%s: cannot be opened\n", path);
        return 1;
    }
    long frames = 0, found = 0;
    // Reading stops at the first frame that cannot be read, normally the end of the video. A
    // marker seen in ten frames adds ten to found.
    for (cv::Mat frame; capture.read(frame); ++frames)
        found += static_cast<long>(ostrevim::bench::DetectAruco(frame, parameters).size());
    std::printf("%ld frames, %ld markers\n", frames, found);
    return 0;
}
