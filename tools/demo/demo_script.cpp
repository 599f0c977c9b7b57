#include "demo_script.h"

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

constexpr int kEmptyFrom = 195;  // 6.5 s
constexpr int kEmptyTo = 240;    // 8 s

// Eases 0..1 smoothly between frames a and b, flat outside.
double Ease(int frame, int a, int b)
{
    const double t = std::clamp((frame - a) / double(b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

scenes::MarkerPose Pose(double x, double y, double width, double angle, double tiltX, double tiltY)
{
    scenes::MarkerPose p;
    p.centre = cv::Point2f(static_cast<float>(x), static_cast<float>(y));
    p.width = static_cast<float>(width);
    p.angle = static_cast<float>(angle);
    p.tiltX = static_cast<float>(tiltX);
    p.tiltY = static_cast<float>(tiltY);
    return p;
}

// Slot 1: drifts and turns slowly; later it slides half out at the left and back.
scenes::MarkerPose FirstPose(int i)
{
    const double t = i / kDemoFrameRate;
    return Pose(130.0 + 35.0 * std::sin(0.9 * t) - 150.0 * (Ease(i, 110, 150) - Ease(i, 165, 190)),
                140.0 + 25.0 * std::sin(0.7 * t), 130.0, 25.0 * t, 30.0 * std::sin(0.8 * t),
                10.0 * std::sin(0.5 * t));
}

// Slot 2: in the middle, turning a full circle, tilting strongly about the vertical axis.
scenes::MarkerPose SecondPose(int i)
{
    const double t = i / kDemoFrameRate;
    return Pose(330.0 + 30.0 * std::cos(0.6 * t), 320.0 + 20.0 * std::sin(1.1 * t), 140.0 + 15.0 * std::sin(0.9 * t),
                -40.0 * t, 15.0 * std::sin(1.3 * t), 38.0 * std::sin(0.7 * t + 1.0));
}

// Slot 3: to the right, nodding; for a while it leaves the frame partly at the right.
scenes::MarkerPose ThirdPose(int i)
{
    const double t = i / kDemoFrameRate;
    return Pose(515.0 + 110.0 * (Ease(i, 50, 80) - Ease(i, 100, 130)), 140.0 + 35.0 * std::sin(0.5 * t), 120.0,
                90.0 + 15.0 * std::sin(1.2 * t), 35.0 * std::sin(1.0 * t + 2.0), -20.0 * std::sin(0.6 * t));
}

}  // namespace

bool IsEmptyStretch(int frame) { return frame >= kEmptyFrom && frame < kEmptyTo; }

std::vector<DemoMarker> DemoMarkersAt(int frame)
{
    if (IsEmptyStretch(frame))
        return {};
    return {{1, FirstPose(frame)}, {2, SecondPose(frame)}, {3, ThirdPose(frame)}};
}

}  // namespace ostrevim
