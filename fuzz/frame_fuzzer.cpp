// Arbitrary bytes as a frame of arbitrary size, depth and channel count, run
// through the whole pipeline against a marker set that can match and paint,
// in the default mode and in the adaptive one, whose finding has outline
// tracing of its own.
#include "frame_driver.h"
#include "fuzz_input.h"
#include "markers/marker_set.h"
#include "run_settings.h"

#include <cstdlib>

using namespace ostrevim;

namespace {

bool adaptiveOn = false;

void ComposeAndCheck(const cv::Mat& frame, bool adaptive)
{
    adaptiveOn = adaptive;
    const FrameOutcome out = ComposeFrame(frame);
    // What every frame must come to: a colour result of the frame's size, whole squares.
    if (out.result.size() != frame.size() || (!frame.empty() && out.result.type() != CV_8UC3) ||
        out.squares.size() % 4 != 0)
        std::abort();
    for (const SquareMatch& m : out.matches)
        if (m.slot < 1 || m.slot > Markers().SlotCount() || m.rotation < 0 || m.rotation > 3)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Markers() = fuzz::FuzzMarkerSet();
    Settings().adaptive = [] { return adaptiveOn; };
    cv::setNumThreads(0);  // one input at a time, in this thread: no pool hand-offs per call
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const cv::Mat frame = fuzz::FrameFromBytes(data, size);
    ComposeAndCheck(frame, false);
    ComposeAndCheck(frame, true);
    return 0;
}
