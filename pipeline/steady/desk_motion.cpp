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
    // A homography from a few markers' corners swings far out of the
    // picture with a tenth of a pixel on a corner; an affine motion does not,
    // and between the frame a marker leaves and the one it comes back in the
    // camera looks much the same way. One marker fixes only a turn, a scale
    // and a shift.
    std::vector<uchar> inliers;
    const cv::Mat m = before.size() == 1 ? cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, kRansacReach)
                                         : cv::estimateAffine2D(from, to, inliers, cv::RANSAC, kRansacReach);
    const int least = before.size() == 1 ? 4 : static_cast<int>(from.size() + 1) / 2;
    if (m.empty() || cv::countNonZero(inliers) < least)
        return std::nullopt;
    return cv::Matx33d(m.at<double>(0, 0), m.at<double>(0, 1), m.at<double>(0, 2), m.at<double>(1, 0),
                       m.at<double>(1, 1), m.at<double>(1, 2), 0.0, 0.0, 1.0);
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
