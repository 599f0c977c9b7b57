#include "steady/paint_at_corners.h"

#include "result_composition.h"

#include <opencv2/core/utility.hpp>

namespace ostrevim {
namespace {

// Where something lies in front of a paint's marker, the frame shows through
// the paint again (and through any paint under it: the hand is in front of all).
void ShowFrameThrough(const cv::Mat& upright, const Paint& paint, cv::Rect band, cv::Mat& result)
{
    if (paint.showFrame.empty())
        return;
    const cv::Rect region = paint.showAt & band;
    for (int y = region.y; y < region.y + region.height; ++y) {
        const uchar* a = paint.showFrame.ptr<uchar>(y - paint.showAt.y) + (region.x - paint.showAt.x);
        const uchar* u = upright.ptr<uchar>(y) + region.x * 3;
        uchar* r = result.ptr<uchar>(y) + region.x * 3;
        for (int x = 0; x < region.width; ++x)
            if (a[x])
                for (int c = 0; c < 3; ++c)
                    r[3 * x + c] = static_cast<uchar>((r[3 * x + c] * (255 - a[x]) + u[3 * x + c] * a[x] + 127) / 255);
    }
}

}  // namespace

cv::Mat PaintAtCorners(const cv::Mat& upright, const std::vector<Paint>& paints)
{
    cv::Mat result;
    PaintAtCorners(upright, paints, result);
    return result;
}

void PaintAtCorners(const cv::Mat& upright, const std::vector<Paint>& paints, cv::Mat& result)
{
    upright.copyTo(result);
    if (paints.empty())
        return;
    // Bands of rows in parallel: each pixel is painted by one thread, every
    // paint over it in order.
    cv::parallel_for_(
        cv::Range(0, result.rows),
        [&](const cv::Range& rows) {
            const cv::Rect band(0, rows.start, result.cols, rows.end - rows.start);
            for (const Paint& paint : paints)
                PasteReplacement(paint.slot, result, paint.corners, band);
            for (const Paint& paint : paints)
                ShowFrameThrough(upright, paint, band, result);
        },
        cv::getNumThreads());
}

}  // namespace ostrevim
