// Writes one frame of the demo as a picture: make_scene OUT.png [FRAME]
// (default frame 0, which shows all three markers).
#include "demo_video.h"

#include <opencv2/imgcodecs.hpp>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_scene OUT.png [FRAME]\n";
        return 2;
    }
    const int frame = argc == 3 ? std::stoi(argv[2]) : 0;
    if (!cv::imwrite(argv[1], ostrevim::RenderDemoFrame(frame).picture)) {
        std::cerr << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
