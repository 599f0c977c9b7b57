#pragma once

#include <map>
#include <string>
#include <vector>

namespace ostrevim {

// The marker files of a folder by marker number: pat<n>.png and every
// virtual<n>.<ext> (numbers without leading zeros).
struct MarkerFiles {
    std::map<int, std::string> patterns;                  // n -> file name
    std::map<int, std::vector<std::string>> replacements;  // n -> file names, by name
};

MarkerFiles ListMarkerFiles(const std::string& dir);

// How many markers the folder holds: 1, 2, ... for as long as a marker has
// its pattern or a replacement; the first number with neither ends the set.
// A folder with none, or with a gap within the shipped three, keeps the
// shipped set's three slots (their missing files are named as before).
// The files past the end are appended to *leftOut.
int MarkerCount(const MarkerFiles& files, std::vector<std::string>* leftOut = nullptr);

// Marker n's replacement files in the order they are tried: the shipped
// set's name for 1 to 3 when it is there (or when nothing else is), then
// virtual<n>.<ext> by name.
std::vector<std::string> ReplacementCandidates(const MarkerFiles& files, int n);

}  // namespace ostrevim
