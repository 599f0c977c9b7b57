// Writes a small generated video for the smoke test: make_test_video PATH FRAMES
#include "test_video.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_test_video PATH FRAMES\n");
        return 2;
    }
    return ostrevim::WriteTestVideo(argv[1], std::atoi(argv[2])) ? 0 : 1;
}
