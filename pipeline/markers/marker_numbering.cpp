/*
 * Reads marker numbers from file names and works out how many slots a folder fills.
 * ListMarkerFiles scans the folder once; MarkerCount and ReplacementCandidates then work on its
 * maps alone, without looking at the disk again.
 */
#include "markers/marker_numbering.h"

#include "markers/marker_set.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

// n from "<prefix><n>" exactly, else 0.
int NumberAfter(const std::string& stem, const std::string& prefix)
{
    // At most six digits are taken, so the number cannot overflow an int. "pat12" gives 12, while
    // "pat", "pat012" and "pat1a" give 0.
    if (stem.size() <= prefix.size() || stem.compare(0, prefix.size(), prefix) != 0 || stem[prefix.size()] == '0' ||
        stem.size() - prefix.size() > 6)
        return 0;
    int n = 0;
    for (size_t i = prefix.size(); i < stem.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(stem[i])))
            return 0;
        n = n * 10 + (stem[i] - '0');
    }
    return n;
}

bool Holds(const MarkerFiles& files, int n)
{
    return files.patterns.count(n) != 0 || files.replacements.count(n) != 0;
}

}  // namespace

MarkerFiles ListMarkerFiles(const std::string& dir)
{
    MarkerFiles files;
    std::error_code error;
    // A folder that cannot be opened gives empty maps, and an error on the way ends the scan with
    // what was found so far. Plain ++ would throw instead.
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path name = it->path().filename();
        const std::string stem = name.stem().string();
        if (const int n = NumberAfter(stem, "pat"); n > 0 && name.extension() == ".png")
            files.patterns[n] = name.string();
        else if (const int m = NumberAfter(stem, "virtual"); m > 0 && !name.extension().empty())
            files.replacements[m].push_back(name.string());
    }
    // Directory order is unspecified; sorting makes the order of trial repeatable.
    for (auto& [n, names] : files.replacements)
        std::sort(names.begin(), names.end());
    return files;
}

int MarkerCount(const MarkerFiles& files, std::vector<std::string>* leftOut)
{
    int count = 0;
    while (Holds(files, count + 1))
        ++count;
    // With markers 1 and 3 the count stops at 1, but 3 lies within the shipped set, so it is
    // raised to 3 and carries on from 4. With 1, 2 and 4 it stays 2, and the files of 4 are left
    // over.
    if (count < kShippedSlotCount) {
        bool shippedBeyond = count == 0;
        for (int n = count + 1; n <= kShippedSlotCount; ++n)
            shippedBeyond |= Holds(files, n);
        if (shippedBeyond) {
            count = kShippedSlotCount;
            while (Holds(files, count + 1))
                ++count;
        }
    }
    if (leftOut) {
        // Gathered by number first, so leftOut lists each marker's pattern followed by its
        // replacements, in numeric order.
        std::map<int, std::vector<std::string>> beyond;
        for (const auto& [n, name] : files.patterns)
            if (n > count)
                beyond[n].push_back(name);
        for (const auto& [n, names] : files.replacements)
            if (n > count)
                beyond[n].insert(beyond[n].end(), names.begin(), names.end());
        for (const auto& [n, names] : beyond)
            leftOut->insert(leftOut->end(), names.begin(), names.end());
    }
    return count;
}

std::vector<std::string> ReplacementCandidates(const MarkerFiles& files, int n)
{
    std::vector<std::string> names;
    const auto found = files.replacements.find(n);
    if (found != files.replacements.end())
        names = found->second;
    if (n >= 1 && n <= kShippedSlotCount) {
        // First when it is there; named missing, as before, when nothing is.
        const std::string shipped = kReplacementFiles[n - 1];
        // Rotating moves the shipped name to the front and keeps the others sorted: for marker 2,
        // virtual2.bmp, virtual2.jpg, virtual2.png becomes jpg, bmp, png.
        const auto at = std::find(names.begin(), names.end(), shipped);
        if (at != names.end())
            std::rotate(names.begin(), at, at + 1);
        else if (names.empty())
            names.push_back(shipped);
    }
    return names;
}

}  // namespace ostrevim
