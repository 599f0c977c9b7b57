// Writes the shipped marker set, or a set of N markers: make_markers DIR [N]
#include "scenes/marker_art.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    int count = 3;
    if (argc == 3) {
        try {
            count = std::stoi(argv[2]);
        } catch (const std::exception&) {
            count = 0;
        }
    }
    if ((argc != 2 && argc != 3) || count < 3 || count > ostrevim::scenes::kMostNumberedPatterns) {
        std::cerr << "usage: make_markers DIR [N]\n"
                     "writes pat1.png, pat2.png, pat3.png, virtual1.bmp, virtual2.jpg and virtual3.bmp into DIR;\n"
                     "with N (3 to "
                  << ostrevim::scenes::kMostNumberedPatterns
                  << "), also pat4.png .. patN.png with virtual4.png .. virtualN.png\n";
        return 2;
    }
    const std::string failed = ostrevim::scenes::WriteMarkerFiles(argv[1], count);
    if (!failed.empty()) {
        std::cerr << "make_markers: cannot write " << failed << "\n";
        return 1;
    }
    return 0;
}
