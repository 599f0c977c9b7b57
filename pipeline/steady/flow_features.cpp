#include "steady/flow_features.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {

// Why the box gives the same points as the whole picture: a corner strength
// reads the picture within blockSize / 2 + 1 pixels (the 3 x 3 derivatives
// and the block around them), and a strength's test against its 3 x 3
// neighbours a pixel further; within the box those read the same pixels, as
// both are views of one frame. The strongest strength is taken under the
// mask, the same pixels in both. The strengths are sorted by value and then by
// their place in row order, which the box keeps. Points closer than
// minDistance are weeded out on a grid of round(minDistance)-pixel cells,
// looking one cell either way: points on whole pixels two cells apart are
// further than minDistance apart wherever the grid starts.
std::vector<cv::Point2f> FeaturesInside(const cv::Mat& picture, const std::vector<cv::Point>& outline, int most,
                                        double quality, double minDistance, int blockSize, const cv::Mat& given)
{
    std::vector<cv::Point2f> features;
    if (picture.empty() || outline.empty())
        return features;
    cv::Mat mask = given;
    if (mask.empty()) {
        mask = cv::Mat::zeros(picture.size(), CV_8UC1);
        cv::fillConvexPoly(mask, outline, cv::Scalar(255));
    }

    const cv::Rect whole(cv::Point(0, 0), picture.size());
    const int reach = blockSize / 2 + 4;
    const cv::Rect outlined = cv::boundingRect(outline);
    const cv::Rect box = cv::Rect(outlined.x - reach, outlined.y - reach, outlined.width + 2 * reach,
                                  outlined.height + 2 * reach) &
                         whole;
    if (box.empty())
        return features;
    cv::goodFeaturesToTrack(picture(box), features, most, quality, minDistance, mask(box), blockSize);
    const cv::Point2f shift(static_cast<float>(box.x), static_cast<float>(box.y));
    for (cv::Point2f& p : features)
        p += shift;
    return features;
}

}  // namespace ostrevim
