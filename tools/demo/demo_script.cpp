#include "demo_script.h"

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kEmptyFrom = 195;  // 6.5 s
constexpr int kEmptyTo = 240;    // 8 s

double Radians(double degrees) { return degrees * kPi / 180.0; }

// Eases 0..1 smoothly between frames a and b, flat outside.
double Ease(int frame, int a, int b)
{
    const double t = std::clamp((frame - a) / double(b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Slot 1: drifts right and back, turning slowly; late on it slides half out at the left.
MarkerPose FirstPose(int i)
{
    const double t = i / kDemoFrameRate;
    MarkerPose p;
    p.centre = {130.0 + 40.0 * std::sin(0.9 * t) - 150.0 * Ease(i, 120, 180), 150.0 + 30.0 * std::sin(0.7 * t)};
    p.side = 135.0;
    p.turn = 25.0 * t;
    p.tiltX = 30.0 * std::sin(0.8 * t);
    p.tiltY = 10.0 * std::sin(0.5 * t);
    return p;
}

// Slot 2: in the middle, turning a full circle, tilting strongly about the vertical axis.
MarkerPose SecondPose(int i)
{
    const double t = i / kDemoFrameRate;
    MarkerPose p;
    p.centre = {330.0 + 30.0 * std::cos(0.6 * t), 310.0 + 25.0 * std::sin(1.1 * t)};
    p.side = 150.0 + 20.0 * std::sin(0.9 * t);
    p.turn = -40.0 * t;
    p.tiltX = 15.0 * std::sin(1.3 * t);
    p.tiltY = 38.0 * std::sin(0.7 * t + 1.0);
    return p;
}

// Slot 3: to the right, nodding; mid-way it leaves the frame partly at the right.
MarkerPose ThirdPose(int i)
{
    const double t = i / kDemoFrameRate;
    MarkerPose p;
    p.centre = {520.0 + 110.0 * Ease(i, 60, 100) - 110.0 * Ease(i, 130, 170), 140.0 + 40.0 * std::sin(0.5 * t)};
    p.side = 125.0;
    p.turn = 90.0 + 15.0 * std::sin(1.2 * t);
    p.tiltX = 35.0 * std::sin(1.0 * t + 2.0);
    p.tiltY = -20.0 * std::sin(0.6 * t);
    return p;
}

}  // namespace

std::array<cv::Point2f, 4> ProjectMarker(const MarkerPose& pose, double focal)
{
    const double depth = focal / pose.side;  // the marker is one unit wide
    const double x0 = (pose.centre.x - kDemoWidth / 2.0) * depth / focal;
    const double y0 = (pose.centre.y - kDemoHeight / 2.0) * depth / focal;
    const double ct = std::cos(Radians(pose.turn)), st = std::sin(Radians(pose.turn));
    const double ca = std::cos(Radians(pose.tiltX)), sa = std::sin(Radians(pose.tiltX));
    const double cb = std::cos(Radians(pose.tiltY)), sb = std::sin(Radians(pose.tiltY));
    const std::array<cv::Point2d, 4> flat = {{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}};
    std::array<cv::Point2f, 4> corners;
    for (int k = 0; k < 4; ++k) {
        // Turn in the plane, then tilt about x, then about y.
        const double x1 = ct * flat[k].x - st * flat[k].y, y1 = st * flat[k].x + ct * flat[k].y;
        const double y2 = ca * y1, z2 = sa * y1;
        const double x3 = cb * x1 + sb * z2, z3 = -sb * x1 + cb * z2;
        const double z = depth + z3;
        corners[k] = cv::Point2f(static_cast<float>(focal * (x0 + x3) / z + kDemoWidth / 2.0),
                                 static_cast<float>(focal * (y0 + y2) / z + kDemoHeight / 2.0));
    }
    return corners;
}

bool IsEmptyStretch(int frame) { return frame >= kEmptyFrom && frame < kEmptyTo; }

std::vector<DemoMarker> DemoMarkersAt(int frame)
{
    if (IsEmptyStretch(frame))
        return {};
    return {{1, ProjectMarker(FirstPose(frame))},
            {2, ProjectMarker(SecondPose(frame))},
            {3, ProjectMarker(ThirdPose(frame))}};
}

}  // namespace ostrevim
