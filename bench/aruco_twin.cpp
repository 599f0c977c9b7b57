/*
 * Draws ArUco markers and finds them in a frame, taking the dictionary from one place for both, so
 * that an id drawn is the id detected.
 */
#include "aruco_twin.h"

namespace ostrevim::bench {

cv::Ptr<cv::aruco::Dictionary> ArucoDictionary()
{
    return cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
}

cv::Mat ArucoField(int id)
{
    cv::Mat marker;
    cv::aruco::drawMarker(ArucoDictionary(), id, kArucoLayout.MarkerSize(), marker, 1);
    // Cutting 50 pixels, one cell, off each side leaves the field; clone gives it memory of its
    // own instead of a view into the larger marker.
    return marker(cv::Rect(kArucoLayout.border, kArucoLayout.border, kArucoLayout.field, kArucoLayout.field)).clone();
}

std::vector<ArucoFound> DetectAruco(const cv::Mat& frame)
{
    static const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    return DetectAruco(frame, parameters);
}

std::vector<ArucoFound> DetectAruco(const cv::Mat& frame, const cv::Ptr<cv::aruco::DetectorParameters>& parameters)
{
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    cv::aruco::detectMarkers(frame, ArucoDictionary(), corners, ids, parameters);
    std::vector<ArucoFound> found;
    for (size_t i = 0; i < ids.size(); ++i)
        found.push_back({ids[i], corners[i]});
    return found;
}

scenes::Quad InPairingOrder(const ArucoFound& found)
{
    const std::vector<cv::Point2f>& c = found.corners;  // top left, top right, bottom right, bottom left
    // Corners 1 and 3 change places, which turns the detector's clockwise order into a
    // counter-clockwise one.
    return {c[0], c[3], c[2], c[1]};
}

}  // namespace ostrevim::bench
