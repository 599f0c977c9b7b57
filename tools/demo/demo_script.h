#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace ostrevim {

constexpr int kDemoWidth = 640;
constexpr int kDemoHeight = 480;
constexpr double kDemoFrameRate = 30.0;
constexpr int kDemoFrameCount = 300;

// Where one printed marker lies in one frame of the demo.
struct DemoMarker {
    int slot;                              // 1..3
    std::array<cv::Point2f, 4> corners;    // its top-left, top-right, bottom-right, bottom-left
};

// A printed marker held in front of the camera: centre on screen, size,
// turn in the plane and tilt, all in pixels and degrees.
struct MarkerPose {
    cv::Point2d centre;
    double side;     // on-screen side when facing the camera
    double turn;     // in the plane, clockwise
    double tiltX;    // about the horizontal axis (top edge away from the camera)
    double tiltY;    // about the vertical axis
};

// The marker's corners as a camera of focal length f (pixels) sees it.
std::array<cv::Point2f, 4> ProjectMarker(const MarkerPose& pose, double focal = 700.0);

// The markers in view in frame i of the demo (none in the stretch without
// markers). Only a function of i: the demo is the same on every machine.
std::vector<DemoMarker> DemoMarkersAt(int frame);

// Whether frame i falls in the stretch with no marker.
bool IsEmptyStretch(int frame);

}  // namespace ostrevim
