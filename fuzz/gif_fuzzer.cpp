// Arbitrary bytes as a replacement GIF, read by FFmpeg's own GIF decoder as
// both programs read it: the slot is usable in the pipeline's terms or
// empty with one reason, and it paints in any frame of its clip.
#include "gif_frames.h"
#include "markers/marker_set.h"
#include "result_composition.h"

#include <opencv2/core/utility.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

fs::path dir;

void RemoveDir() { fs::remove_all(dir); }

bool IsOneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

bool Usable(const cv::Mat& replacement, const cv::Mat& coverage)
{
    return replacement.type() == CV_8UC3 &&
           (coverage.empty() || (coverage.type() == CV_8UC3 && coverage.size() == replacement.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cv::setNumThreads(0);  // one input at a time, in this thread
    char name[] = "/tmp/ostrevim-gif-fuzz-XXXXXX";
    dir = mkdtemp(name);
    std::atexit(RemoveDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (dir / "virtual1.gif").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    std::vector<LoadProblem> problems;
    const MarkerSlot slot = LoadSlotReplacement(path, problems, ReadGifFrames);
    if (slot.replacement.empty()) {
        if (problems.size() != 1 || !IsOneLine(problems[0].reason))
            std::abort();
        return 0;
    }
    if (!problems.empty() || !Usable(slot.replacement, slot.coverage))
        std::abort();
    if (slot.clip) {
        const ReplacementClip& clip = *slot.clip;
        if (!(clip.framesPerSecond > 0.0) || (!clip.coverage.empty() && clip.coverage.size() != clip.frames.size()))
            std::abort();
        for (size_t i = 0; i < clip.frames.size(); ++i)
            if (!Usable(clip.frames[i], clip.coverage.empty() ? cv::Mat() : clip.coverage[i]))
                std::abort();
    }

    Markers().slots.assign(1, slot);
    cv::Mat result(120, 160, CV_8UC3, cv::Scalar::all(0));
    const Square square = {cv::Point(10, 10), cv::Point(10, 110), cv::Point(150, 110), cv::Point(150, 10)};
    for (double seconds : {0.0, 0.7, 13.1}) {
        ShowReplacementsAt(seconds);
        PasteReplacement(1, result, square, 1);
    }
    return 0;
}
