#include "steady/desk_motion.h"

#include <opencv2/calib3d.hpp>

namespace ostrevim {
namespace {

// Pixels: corners of one desk agree this well even while the camera turns
// quickly (the corners themselves are then followed by flow).
constexpr double kRansacReach = 3.0;

}  // namespace

std::optional<cv::Matx33d> DeskMotion(const std::vector<QuadCorners>& before, const std::vector<QuadCorners>& after)
{
    if (before.empty() || before.size() != after.size())
        return std::nullopt;
    std::vector<cv::Point2f> from, to;
    for (size_t i = 0; i < before.size(); ++i) {
        from.insert(from.end(), before[i].begin(), before[i].end());
        to.insert(to.end(), after[i].begin(), after[i].end());
    }
    // A homography from one marker's corners alone swings far out of the
    // picture with a tenth of a pixel on a corner: there the motion is taken
    // as a turn, a scale and a shift.
    std::vector<uchar> inliers;
    if (before.size() == 1) {
        const cv::Mat m = cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, kRansacReach);
        if (m.empty() || cv::countNonZero(inliers) < static_cast<int>(from.size()))
            return std::nullopt;
        return cv::Matx33d(m.at<double>(0, 0), m.at<double>(0, 1), m.at<double>(0, 2), m.at<double>(1, 0),
                           m.at<double>(1, 1), m.at<double>(1, 2), 0.0, 0.0, 1.0);
    }
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, kRansacReach, inliers);
    if (h.empty() || cv::countNonZero(inliers) < static_cast<int>(from.size() + 1) / 2)
        return std::nullopt;
    return cv::Matx33d(h);
}

QuadCorners Moved(const cv::Matx33d& motion, const QuadCorners& corners)
{
    QuadCorners out;
    for (size_t k = 0; k < 4; ++k) {
        const cv::Vec3d p = motion * cv::Vec3d(corners[k].x, corners[k].y, 1.0);
        out[k] = cv::Point2f(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
    }
    return out;
}

}  // namespace ostrevim
