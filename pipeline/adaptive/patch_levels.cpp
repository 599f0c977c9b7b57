#include "adaptive/patch_levels.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace ostrevim {
namespace {

constexpr double kDarkShare = 0.10;   // below the ink's share of every glyph
constexpr double kLightShare = 0.90;  // within the white margin and cells
constexpr int kMinContrast = 20;      // grey levels
constexpr int kPaperReach = 2;        // the closing spans 1 / kPaperReach of the patch

// out = the larger (Most) or smaller of a and b, n samples; 16 at a time.
template <bool Most>
void BestOf(const uchar* a, const uchar* b, uchar* out, int n)
{
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const cv::v_uint8x16 va = cv::v_load(a + x), vb = cv::v_load(b + x);
        cv::v_store(out + x, Most ? cv::v_max(va, vb) : cv::v_min(va, vb));
    }
    for (; x < n; ++x)
        out[x] = Most ? std::max(a[x], b[x]) : std::min(a[x], b[x]);
}

// The best (Most: largest, else smallest) of each pixel's 2 reach + 1
// neighbours down its column, the first and last rows standing for what lies
// beyond (OpenCV's BORDER_REPLICATE). Van Herk and Gil-Werman: the window
// spans at most two blocks of its own length, so it is the best of one
// block's tail and the next one's head; whole rows at a time.
template <bool Most>
void BestDownColumns(const cv::Mat& in, cv::Mat& out, int reach, cv::Mat& head, cv::Mat& tail)
{
    const int width = 2 * reach + 1, padded = in.rows + 2 * reach, cols = in.cols;
    head.create(padded, cols, CV_8UC1);
    tail.create(padded, cols, CV_8UC1);
    out.create(in.size(), CV_8UC1);
    const auto row = [&](int i) { return in.ptr<uchar>(std::clamp(i - reach, 0, in.rows - 1)); };
    for (int start = 0; start < padded; start += width) {
        const int end = std::min(start + width, padded);
        std::copy(row(start), row(start) + cols, head.ptr<uchar>(start));
        for (int i = start + 1; i < end; ++i)
            BestOf<Most>(head.ptr<uchar>(i - 1), row(i), head.ptr<uchar>(i), cols);
        std::copy(row(end - 1), row(end - 1) + cols, tail.ptr<uchar>(end - 1));
        for (int i = end - 2; i >= start; --i)
            BestOf<Most>(tail.ptr<uchar>(i + 1), row(i), tail.ptr<uchar>(i), cols);
    }
    for (int y = 0; y < in.rows; ++y)  // the window [y, y + width) of the padded rows
        BestOf<Most>(tail.ptr<uchar>(y), head.ptr<uchar>(y + width - 1), out.ptr<uchar>(y), cols);
}

}  // namespace

void EvenOutLight(cv::Mat& patch)
{
    // A closing (cv::morphologyEx, MORPH_CLOSE, a centred square, replicated
    // border): the largest over the square, then the smallest of that, worked
    // out here in a few steps a pixel, where OpenCV's filter set-up costs more
    // than the filtering for a patch this small.
    CV_Assert(patch.type() == CV_8UC1);
    const int reach = ((std::min(patch.cols, patch.rows) / kPaperReach) | 1) / 2;
    // Down the columns, then down the transposed picture's (its rows): the
    // best over the square, as the best of bests is the best of the whole.
    cv::Mat down, across, light, head, tail;
    BestDownColumns<true>(patch, down, reach, head, tail);
    cv::transpose(down, across);
    BestDownColumns<true>(across, down, reach, head, tail);  // dilated, transposed
    BestDownColumns<false>(down, across, reach, head, tail);
    cv::transpose(across, down);
    BestDownColumns<false>(down, light, reach, head, tail);  // and eroded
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
