// Renders the demo video: make_demo [OUTPUT.avi] (default demo.avi).
#include "demo_script.h"
#include "demo_video.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: make_demo [OUTPUT.avi]\n";
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "demo.avi";
    if (!ostrevim::WriteDemoVideo(path, ostrevim::kDemoFrameCount)) {
        std::cerr << path << ": cannot be written\n";
        return 1;
    }
    return 0;
}
