/*
 * Loads the pattern and replacement pictures into the one set the whole program shares.
 * LoadMarkerSet builds a fresh set and moves it over the one behind Markers(), so a bad file costs
 * its own picture and adds a problem entry while the rest still load. The move takes no lock, so
 * it must not run while another thread reads the set.
 */
#include "marker_set.h"

#include <opencv2/imgcodecs.hpp>

#include <fstream>

namespace ostrevim {

const std::array<const char*, kSlotCount> kPatternFiles{"pat1.png", "pat2.png", "pat3.png"};
const std::array<const char*, kSlotCount> kReplacementFiles{"virtual1.bmp", "virtual2.jpg", "virtual3.bmp"};

namespace {

std::string PathIn(const std::string& dir, const char* file)
{
    // A slash after an empty dir would name the root folder instead of the working directory.
    if (dir.empty())
        return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// Why the file gave no picture: missing, or present but not decodable.
std::string UnreadableReason(const std::string& path)
{
    // imread returns an empty picture in both cases, so opening the file again tells them apart.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot be opened (missing or no permission)";
    return "is not a readable image";
}

cv::Mat LoadImage(const std::string& path, int flags, std::vector<LoadProblem>& problems)
{
    cv::Mat image;
    try {
        image = cv::imread(path, flags);
    } catch (const cv::Exception& e) {
        problems.push_back({path, std::string("cannot be decoded: ") + e.what()});
        return {};
    }
    if (image.empty())
        problems.push_back({path, UnreadableReason(path)});
    return image;
}

}  // namespace

MarkerSet& Markers()
{
    static MarkerSet set;
    return set;
}

void LoadMarkerSet(const std::string& dir)
{
    MarkerSet set;
    for (int i = 0; i < kSlotCount; ++i) {
        const std::string path = PathIn(dir, kPatternFiles[i]);
        cv::Mat pattern = LoadImage(path, cv::IMREAD_GRAYSCALE, set.problems);
        // Only a decoded picture is measured, so an unreadable file is not reported twice. A
        // released pattern is empty, which MatchPattern skips.
        if (!pattern.empty() && pattern.size() != cv::Size(kPatternSize, kPatternSize)) {
            set.problems.push_back({path, "is " + std::to_string(pattern.cols) + " x " + std::to_string(pattern.rows) +
                                              " pixels, a pattern must be 200 x 200"});
            pattern.release();
        }
        set.slots[i].pattern = pattern;
    }
    for (int i = 0; i < kSlotCount; ++i)
        set.slots[i].replacement = LoadImage(PathIn(dir, kReplacementFiles[i]), cv::IMREAD_COLOR, set.problems);
    Markers() = std::move(set);
}

std::string DescribeLoadProblems(const MarkerSet& set)
{
    std::string text;
    for (const auto& p : set.problems)
        text += p.file + ": " + p.reason + "\n";
    return text;
}

}  // namespace ostrevim
