#pragma once

#include "markers/moving_replacement.h"

#include <opencv2/core.hpp>

#include <array>
#include <memory>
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
    // For a replacement with see-through parts: its alpha, 8-bit, 3 channels
    // (the same in each), the replacement's size; the replacement is then
    // its colour premultiplied by it (BlendCubicInto). Empty: opaque. For a
    // clip, the due frame's (ShowReplacementsAt).
    cv::Mat coverage;
    // For a replacement that moves: its frames; `replacement` is the one due
    // (ShowReplacementsAt).
    std::shared_ptr<const ReplacementClip> clip;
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
    std::vector<LoadProblem> notes;  // files used, but not as they stand (see LoadPattern), or left out
    std::vector<LoadProblem> lookAlikes;  // patterns that could be taken for each other (FindLookAlikes)
};

// The marker file names of the shipped set, slot by slot.
extern const std::array<const char*, kShippedSlotCount> kPatternFiles;
extern const std::array<const char*, kShippedSlotCount> kReplacementFiles;

// The pattern file of slot n: pat<n>.png.
std::string PatternFile(int slot);

// Every replacement that moves shows the frame due at the source's time
// `seconds` (DueFrame): a video file's frame time, a camera's time since the
// run started.
void ShowReplacementsAt(double seconds);

// The program-wide marker set, empty until LoadMarkerSet runs.
MarkerSet& Markers();

// Loads the markers of dir (the working directory when empty): pat1.png ..
// patN.png, as many as MarkerCount finds, each with its replacement, the
// first of ReplacementCandidates that can be used (a picture, one with
// see-through parts, a video or an animated GIF). A file that is missing,
// unreadable or of the wrong size leaves its slot's handle empty and is
// recorded in problems: a slot without a pattern never matches, one without
// a replacement never paints. Notes name the files past a gap in the
// numbering, candidates passed over or never reached, and patterns alike
// enough to be taken for each other (FindLookAlikes). GIFs are read by
// decodeGif when given (see LoadClip).
void LoadMarkerSet(const std::string& dir = {}, const ClipDecoder& decodeGif = {});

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

// One replacement file for a slot: a picture (LoadReplacement; one with
// see-through parts gives its premultiplied colour and its coverage), or a
// clip (IsClipFile) held decoded, showing its first frame (a GIF read by
// decodeGif when given). The reason is appended to problems when it cannot
// be used.
MarkerSlot LoadSlotReplacement(const std::string& path, std::vector<LoadProblem>& problems,
                               const ClipDecoder& decodeGif = {});

// The problems, then the notes, as "file: reason" lines, for standard error.
std::string DescribeLoadProblems(const MarkerSet& set);

// The look-alike patterns, the same way.
std::string DescribeLookAlikes(const MarkerSet& set);

}  // namespace ostrevim
