#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <string>
#include <vector>

namespace ostrevim {

// The shipped set's markers, and how many a set holds before it is loaded.
constexpr int kShippedSlotCount = 3;
constexpr int kPatternSize = 200;

// One marker: the grey pattern to look for and the colour picture painted over it.
struct MarkerSlot {
    cv::Mat pattern;      // 200 x 200, 8-bit grey; empty when unusable
    cv::Mat replacement;  // 8-bit, 3 channels, any size; empty when unusable
};

// A marker file that could not be used, and why.
struct LoadProblem {
    std::string file;
    std::string reason;
};

struct MarkerSet {
    std::vector<MarkerSlot> slots = std::vector<MarkerSlot>(kShippedSlotCount);  // slot n at index n - 1
    int SlotCount() const { return static_cast<int>(slots.size()); }
    std::vector<LoadProblem> problems;
    std::vector<LoadProblem> notes;  // files used, but not as they stand (see LoadPattern)
};

// The marker file names of the shipped set, slot by slot.
extern const std::array<const char*, kShippedSlotCount> kPatternFiles;
extern const std::array<const char*, kShippedSlotCount> kReplacementFiles;

// The pattern file of slot n: pat<n>.png.
std::string PatternFile(int slot);

// The program-wide marker set, empty until LoadMarkerSet runs.
MarkerSet& Markers();

// Loads the six marker files from dir (the working directory when empty).
// A file that is missing, unreadable or of the wrong size leaves its slot's
// handle empty and is recorded in problems: a slot without a pattern never
// matches, one without a replacement never paints.
void LoadMarkerSet(const std::string& dir = {});

// One pattern file as 200 x 200 8-bit grey (deeper samples and colour are
// converted); empty, with the reason appended to problems, when the file is
// missing, empty, truncated, not an image or of another size. A pattern drawn
// on a transparent background is paper showing through: it is laid over
// white before it is made grey, and a note says so.
cv::Mat LoadPattern(const std::string& path, std::vector<LoadProblem>& problems,
                    std::vector<LoadProblem>* notes = nullptr);

// One replacement file as 8-bit 3-channel colour of any size up to
// kMaxFrameSide a side (grey is spread, alpha is dropped, deeper samples
// scaled); empty, with the reason appended to problems, when the file is
// missing, empty, truncated, not an image or larger than that.
cv::Mat LoadReplacement(const std::string& path, std::vector<LoadProblem>& problems);

// The problems, then the notes, as "file: reason" lines, for standard error.
std::string DescribeLoadProblems(const MarkerSet& set);

}  // namespace ostrevim
