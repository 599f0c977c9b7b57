#pragma once

#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <optional>

namespace ostrevim {

// Side, in pixels, of the square a marker's look is kept on: coarse enough
// that a smeared picture of it still compares.
constexpr int kAppearanceSide = 32;

// How a marker looks: the grey picture within its corners, laid onto a
// square of kAppearanceSide. Reuses appearance's pixels.
void TakeAppearance(const cv::Mat& grey, const QuadCorners& corners, cv::Mat& appearance);

// Where the grey picture bears out a marker expected about `corners` that
// looked like `appearance` when last seen: its look, smeared along `motion`
// (how far the marker moved since the last frame, frame pixels) by any share
// of it as a moving camera smears it, compared with the picture up to a quarter of the
// square's pixels to each side. The best place, as corners, and how alike
// the two are there (normalised correlation, 1 for the same look). Nothing
// without a look to compare.
struct AppearanceFound {
    QuadCorners corners;
    double likeness;
};
std::optional<AppearanceFound> FindByAppearance(const cv::Mat& grey, const QuadCorners& corners,
                                                const cv::Mat& appearance, cv::Point2f motion);

// How alike the picture within corners is to the look (normalised
// correlation on the look's square, 1 for the same look); -1 without a look.
double LikenessAt(const cv::Mat& grey, const QuadCorners& corners, const cv::Mat& appearance);

}  // namespace ostrevim
