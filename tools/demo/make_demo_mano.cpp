// Renders the second demo video: make_demo_mano [OUTPUT.avi] (default demo-mano.avi).
#include "hand_demo.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: make_demo_mano [OUTPUT.avi]\n";
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "demo-mano.avi";
    if (!ostrevim::WriteHandDemoVideo(path)) {
        std::cerr << path << ": cannot be written\n";
        return 1;
    }
    return 0;
}
