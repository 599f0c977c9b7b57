// Writes the shipped marker set: make_markers DIR
#include "scenes/marker_art.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_markers DIR\n"
                     "writes pat1.png, pat2.png, pat3.png, virtual1.bmp, virtual2.jpg and virtual3.bmp into DIR\n";
        return 2;
    }
    const std::string failed = ostrevim::scenes::WriteMarkerFiles(argv[1]);
    if (!failed.empty()) {
        std::cerr << "make_markers: cannot write " << failed << "\n";
        return 1;
    }
    return 0;
}
