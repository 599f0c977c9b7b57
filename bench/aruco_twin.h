#pragma once

// ArUco markers (4 x 4 dictionary) standing where our printed markers stand,
// for comparing with OpenCV's detector on the same poses.

#include "scenes/marker_art.h"
#include "scenes/scene.h"

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim::bench {

// An ArUco marker is six cells across, its black border one cell per side:
// printed this way its border is the black border of the marker it stands for,
// whatever our own layout.
constexpr scenes::PrintLayout kArucoLayout{200, 50, 50};

cv::Ptr<cv::aruco::Dictionary> ArucoDictionary();

// The inner four by four cells of marker id, as a 200 x 200 grey field.
cv::Mat ArucoField(int id);

// One detected marker: its id and its four outer corners in the detector's
// order (top left, top right, bottom right, bottom left of the marker).
struct ArucoFound {
    int id;
    std::vector<cv::Point2f> corners;
};

std::vector<ArucoFound> DetectAruco(const cv::Mat& frame);

// The detector with other settings (sub-pixel corners, the ArUco 3 strategy).
std::vector<ArucoFound> DetectAruco(const cv::Mat& frame, const cv::Ptr<cv::aruco::DetectorParameters>& parameters);

// A detection's corners in our pairing order: the marker's top left, bottom
// left, bottom right and top right, so corner k stands where a placed
// marker's border corner k does.
scenes::Quad InPairingOrder(const ArucoFound& found);

}  // namespace ostrevim::bench
