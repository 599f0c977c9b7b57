#include "steady/paint_at_corners.h"

#include "result_composition.h"

#include <opencv2/core/utility.hpp>

namespace ostrevim {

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
        },
        cv::getNumThreads());
}

}  // namespace ostrevim
