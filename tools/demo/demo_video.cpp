/*
 * Renders demo frames, each from its index alone, and writes them out as a video. A frame is a
 * window cut from one larger table picture, with the script's markers placed on it and blur and
 * noise laid over both.
 */
#include "demo_video.h"

#include "demo_script.h"
#include "scenes/scene.h"

#include <opencv2/videoio.hpp>

#include <cmath>

namespace ostrevim {
namespace {

constexpr std::uint64_t kSeed = 20240601;
constexpr int kTableMargin = 60;  // the camera drifts over a table this much larger

// Made once, on first use, and shared by the frames, which draw on a clone of their window.
const cv::Mat& Table()
{
    static const cv::Mat table =
        scenes::MakeBackground(cv::Size(kDemoWidth + 2 * kTableMargin, kDemoHeight + 2 * kTableMargin), kSeed);
    return table;
}

}  // namespace

DemoFrame RenderDemoFrame(int frame)
{
    // A hand-held camera: the table drifts slowly under it.
    const double t = frame / kDemoFrameRate;
    // dx stays within 24 to 96 and dy within 30 to 90, inside the 0 to 120 the margins allow.
    const int dx = static_cast<int>(std::lround(kTableMargin * (1.0 + 0.6 * std::sin(0.4 * t))));
    const int dy = static_cast<int>(std::lround(kTableMargin * (1.0 + 0.5 * std::sin(0.3 * t + 1.0))));
    DemoFrame out;
    out.picture = Table()(cv::Rect(dx, dy, kDemoWidth, kDemoHeight)).clone();
    for (const DemoMarker& m : DemoMarkersAt(frame))
        out.placed.push_back(scenes::PlaceMarker(out.picture, m.slot, m.pose));
    // The noise differs from frame to frame but repeats in each run.
    scenes::Degrade(out.picture, 0.8, 3.0, kSeed + static_cast<std::uint64_t>(frame));
    return out;
}

bool WriteDemoVideo(const std::string& path, int frameCount)
{
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kDemoFrameRate,
                           cv::Size(kDemoWidth, kDemoHeight));
    if (!writer.isOpened())
        return false;
    for (int i = 0; i < frameCount; ++i)
        writer.write(RenderDemoFrame(i).picture);
    return true;
}

}  // namespace ostrevim
