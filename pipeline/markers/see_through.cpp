/*
 * Prepares a picture's alpha for painting, as premultiplied colour and three-channel coverage, and
 * tells whether there is anything to see through.
 */
#include "markers/see_through.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {

cv::Mat Premultiplied(const cv::Mat& colour, const cv::Mat& alpha)
{
    cv::Mat out(colour.size(), CV_8UC3);
    for (int y = 0; y < colour.rows; ++y) {
        const uchar* c = colour.ptr<uchar>(y);
        const uchar* a = alpha.ptr<uchar>(y);
        uchar* o = out.ptr<uchar>(y);
        // Adding 127 rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101.
        for (int x = 0; x < colour.cols; ++x)
            for (int k = 0; k < 3; ++k)
                o[3 * x + k] = uchar((c[3 * x + k] * a[x] + 127) / 255);
    }
    return out;
}

cv::Mat Coverage(const cv::Mat& alpha)
{
    cv::Mat spread;
    cv::cvtColor(alpha, spread, cv::COLOR_GRAY2BGR);
    return spread;
}

bool SeesThrough(const cv::Mat& alpha)
{
    double least = 255.0;
    cv::minMaxLoc(alpha, &least);
    return least < 255.0;
}

}  // namespace ostrevim
