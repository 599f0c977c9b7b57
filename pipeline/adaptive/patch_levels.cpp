/*
 * Prepares a grey patch for comparison in place, first by dividing out uneven light, then by
 * stretching what remains between two histogram percentiles.
 */
#include "adaptive/patch_levels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace ostrevim {
namespace {

constexpr double kDarkShare = 0.10;   // below the ink's share of every glyph
constexpr double kLightShare = 0.90;  // within the white margin and cells
constexpr int kMinContrast = 20;      // grey levels
constexpr int kPaperReach = 2;        // the closing spans 1 / kPaperReach of the patch

}  // namespace

void EvenOutLight(cv::Mat& patch)
{
    // Setting the lowest bit keeps the kernel odd, so it has a centre pixel: a 40-pixel patch
    // gives 20, then 21.
    const int side = (std::min(patch.cols, patch.rows) / kPaperReach) | 1;
    cv::Mat light;
    cv::morphologyEx(patch, light, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)),
                     cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::divide(patch, light, patch, 255.0);
}

bool NormaliseLevels(cv::Mat& patch)
{
    CV_Assert(patch.type() == CV_8UC1 && patch.isContinuous());
    std::array<int, 256> histogram{};
    const uchar* p = patch.ptr<uchar>();
    const int count = static_cast<int>(patch.total());
    for (int i = 0; i < count; ++i)
        ++histogram[p[i]];
    // A 40 x 40 patch has 1600 pixels, so dark is the first level with more than 160 pixels at or
    // below it, light the first with more than 1440.
    const int darkRank = static_cast<int>(kDarkShare * count), lightRank = static_cast<int>(kLightShare * count);
    int dark = -1, light = -1;
    for (int v = 0, seen = 0; v < 256 && light < 0; ++v) {
        seen += histogram[v];
        if (dark < 0 && seen > darkRank)
            dark = v;
        if (seen > lightRank)
            light = v;
    }
    if (light - dark < kMinContrast)
        return false;
    const double scale = 255.0 / (light - dark);
    // With dark 60 and light 160 the scale is 2.55, and a pixel of 100 becomes 102.
    patch.convertTo(patch, -1, scale, -dark * scale);
    return true;
}

}  // namespace ostrevim
