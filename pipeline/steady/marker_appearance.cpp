/*
 * Keeps a marker's field as a flattened grey square and finds the marker again by correlating that
 * square with a later picture. Taking, finding and scoring share one mapping from square to frame,
 * so a look taken through one set of corners can be compared through another. The search lays the
 * expected place flat with a margin, slides smeared copies of the look over it, and maps the best
 * shift back through the same perspective. The caller holds the look between calls.
 */
#include "steady/marker_appearance.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrevim {
namespace {

// Square pixels searched to each side of the expected place.
constexpr int kSearchReach = 8;
// Shares of the motion tried as the smear (the shutter open for that share of the frame).
constexpr double kSmearShares[] = {0.0, 0.25, 0.5, 0.75, 1.0};

// From the square's points (pixel centres at +0.5) to frame points.
cv::Matx33d SquareToFrame(const QuadCorners& corners)
{
    // The corner order (0,0), (0,s), (s,s), (s,0) is repeated in FindByAppearance, so the two must
    // change together.
    const float s = static_cast<float>(kAppearanceSide);
    const cv::Point2f square[4] = {{0.0f, 0.0f}, {0.0f, s}, {s, s}, {s, 0.0f}};
    return cv::Matx33d(cv::getPerspectiveTransform(square, corners.data()));
}

cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p)
{
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2f(static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2]));
}

// The square, grown by margin pixels on every side, read from the grey picture.
void LayFlat(const cv::Mat& grey, const cv::Matx33d& toFrame, int margin, cv::Mat& out)
{
    // Moves whole output indices to pixel centres and takes off the margin: with margin 8, output
    // pixel 8 reads square point 0.5.
    const double shift = 0.5 - margin;
    const cv::Matx33d fromOut = toFrame * cv::Matx33d(1.0, 0.0, shift, 0.0, 1.0, shift, 0.0, 0.0, 1.0);
    const int side = kAppearanceSide + 2 * margin;
    cv::warpPerspective(grey, out, fromOut, cv::Size(side, side), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REPLICATE);
}

// The look smeared along a straight path (square pixels), centred on each point.
cv::Mat Smeared(const cv::Mat& look, cv::Point2f path)
{
    const double length = cv::norm(path);
    // Under a pixel the look itself comes back, sharing its data, so the result must not be
    // written to.
    if (length < 1.0)
        return look;
    // The extra pixel leaves room for the x + 1 and y + 1 writes: a level path of 5 gives reach 4,
    // a 9-wide kernel and samples from 1.5 to 6.5.
    const int reach = static_cast<int>(std::ceil(length / 2.0)) + 1;
    cv::Mat kernel = cv::Mat::zeros(2 * reach + 1, 2 * reach + 1, CV_32F);
    const int steps = static_cast<int>(std::ceil(length * 4.0));
    for (int i = 0; i <= steps; ++i) {
        const cv::Point2f p = cv::Point2f(static_cast<float>(reach), static_cast<float>(reach)) +
                              path * static_cast<float>(static_cast<double>(i) / steps - 0.5);
        // Each sample is split over its four nearest cells by distance, so slanted or fractional
        // paths smear evenly.
        const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
        const float fx = p.x - x, fy = p.y - y;
        kernel.at<float>(y, x) += (1 - fx) * (1 - fy);
        kernel.at<float>(y, x + 1) += fx * (1 - fy);
        kernel.at<float>(y + 1, x) += (1 - fx) * fy;
        kernel.at<float>(y + 1, x + 1) += fx * fy;
    }
    // Weights summing to one keep the look's grey level.
    kernel /= cv::sum(kernel)[0];
    cv::Mat out;
    cv::filter2D(look, out, -1, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
    return out;
}

// The peak of a score map between its pixels: a parabola through the best
// score and its neighbours, along each axis.
cv::Point2f PeakBetweenPixels(const cv::Mat& score, cv::Point at)
{
    // Scores 0.6, 0.9, 0.8 bend by -0.4 and give +0.25, towards the higher neighbour; a flat or
    // upward bend gives no offset.
    const auto offset = [](float before, float peak, float after) {
        const float bend = before - 2.0f * peak + after;
        return bend < 0.0f ? std::clamp(0.5f * (before - after) / bend, -0.5f, 0.5f) : 0.0f;
    };
    cv::Point2f p(static_cast<float>(at.x), static_cast<float>(at.y));
    if (at.x > 0 && at.x + 1 < score.cols)
        p.x += offset(score.at<float>(at.y, at.x - 1), score.at<float>(at), score.at<float>(at.y, at.x + 1));
    if (at.y > 0 && at.y + 1 < score.rows)
        p.y += offset(score.at<float>(at.y - 1, at.x), score.at<float>(at), score.at<float>(at.y + 1, at.x));
    return p;
}

}  // namespace

void TakeAppearance(const cv::Mat& grey, const QuadCorners& corners, cv::Mat& appearance)
{
    LayFlat(grey, SquareToFrame(corners), 0, appearance);
}

std::optional<AppearanceFound> FindByAppearance(const cv::Mat& grey, const QuadCorners& corners,
                                                const cv::Mat& appearance, cv::Point2f motion)
{
    if (appearance.size() != cv::Size(kAppearanceSide, kAppearanceSide))
        return std::nullopt;
    const cv::Matx33d toFrame = SquareToFrame(corners);
    cv::Mat flat, around, look;
    LayFlat(grey, toFrame, kSearchReach, flat);
    flat.convertTo(around, CV_32F);
    appearance.convertTo(look, CV_32F);

    // The motion as the square sees it, about the marker's centre.
    const cv::Matx33d toSquare = toFrame.inv();
    const cv::Point2f centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    // Under perspective a motion's size in the square depends on where it starts, hence the
    // difference of two mapped points.
    const cv::Point2f path = Apply(toSquare, centre + motion) - Apply(toSquare, centre);

    double best = -1.0;
    cv::Point2f shift;
    cv::Mat score;
    for (const double share : kSmearShares) {
        // The margin gives a map of 17 by 17 scores, with no shift at (8, 8); the normalised score
        // ignores gain and offset in the light.
        cv::matchTemplate(around, Smeared(look, path * static_cast<float>(share)), score, cv::TM_CCOEFF_NORMED);
        double most = 0.0;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &most, nullptr, &at);
        // Strictly greater, so on a tie the smaller smear stays.
        if (most > best) {
            best = most;
            shift = PeakBetweenPixels(score, at) - cv::Point2f(kSearchReach, kSearchReach);
        }
    }
    const float s = static_cast<float>(kAppearanceSide);
    const cv::Point2f square[4] = {{0.0f, 0.0f}, {0.0f, s}, {s, s}, {s, 0.0f}};
    AppearanceFound found{{}, best};
    // Shifting in the square before mapping lets the corners follow the perspective; weak matches
    // are returned too, with their score.
    for (size_t k = 0; k < 4; ++k)
        found.corners[k] = Apply(toFrame, square[k] + shift);
    return found;
}

double LikenessAt(const cv::Mat& grey, const QuadCorners& corners, const cv::Mat& appearance)
{
    // The lowest possible correlation stands for a look that is missing or of another size.
    if (appearance.size() != cv::Size(kAppearanceSide, kAppearanceSide))
        return -1.0;
    cv::Mat flat, seen, look, score;
    LayFlat(grey, SquareToFrame(corners), 0, flat);
    flat.convertTo(seen, CV_32F);
    appearance.convertTo(look, CV_32F);
    // Equal sizes leave a single score, with no search and no smear.
    cv::matchTemplate(seen, look, score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0);
}

}  // namespace ostrevim
