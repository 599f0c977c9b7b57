// Arbitrary bytes as marker image files: the slot-1 pattern and replacement
// files hold them, the other slots good files. The set as loaded is then
// used to match and to paint.
#include "fuzz_input.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "result_composition.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

fs::path dir;

void RemoveDir() { fs::remove_all(dir); }

void Write(const fs::path& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
}

bool IsOneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bounds what one header can make the decoders allocate; OpenCV's own cap
    // (2^30 pixels) would be several gigabytes per input.
    setenv("OPENCV_IO_MAX_IMAGE_PIXELS", "4194304", 1);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    cv::setNumThreads(0);  // one input at a time, in this thread: no pool hand-offs per call
    char name[] = "/tmp/ostrevim-marker-fuzz-XXXXXX";
    dir = mkdtemp(name);
    std::atexit(RemoveDir);
    const MarkerSet good = fuzz::FuzzMarkerSet();
    for (int i = 1; i < kShippedSlotCount; ++i) {
        cv::imwrite((dir / kPatternFiles[i]).string(), good.slots[i].pattern);
        cv::imwrite((dir / kReplacementFiles[i]).string(), good.slots[i].replacement);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Write(dir / kPatternFiles[0], data, size);
    Write(dir / kReplacementFiles[0], data, size);
    LoadMarkerSet(dir.string());
    const MarkerSet& set = Markers();

    // Each problem is one line; every slot is usable in the pipeline's terms or empty.
    for (const LoadProblem& p : set.problems)
        if (!IsOneLine(p.file) || !IsOneLine(p.reason))
            std::abort();
    if (set.problems.size() > 2)
        std::abort();
    for (const MarkerSlot& s : set.slots) {
        if (!s.pattern.empty() && (s.pattern.type() != CV_8UC1 || s.pattern.size() != cv::Size(200, 200)))
            std::abort();
        if (!s.replacement.empty() && s.replacement.type() != CV_8UC3)
            std::abort();
    }

    cv::Mat result(120, 160, CV_8UC3, cv::Scalar::all(0));
    const Square square = {cv::Point(10, 10), cv::Point(10, 110), cv::Point(150, 110), cv::Point(150, 10)};
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        MatchPattern(fuzz::FieldPattern(slot), kMatchLimit);
        PasteReplacement(slot, result, square, slot % 4);
    }
    return 0;
}
