// The flow's features picked over the outline's box are OpenCV's over the
// whole picture: same points, same order.

#include "scenes/sequences.h"
#include "steady/flow_features.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace ostrevim {
namespace {

// The outline filled, less a disc where something lies in front when asked.
cv::Mat OutlineMask(cv::Size size, const std::vector<cv::Point>& outline, cv::Point holeAt = {}, int holeRadius = 0)
{
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    cv::fillConvexPoly(mask, outline, cv::Scalar(255));
    if (holeRadius > 0)
        cv::circle(mask, holeAt, holeRadius, cv::Scalar(0), cv::FILLED);
    return mask;
}

std::vector<cv::Point2f> Reference(const cv::Mat& picture, const cv::Mat& mask, int most, double quality,
                                   double minDistance, int blockSize)
{
    std::vector<cv::Point2f> features;
    cv::goodFeaturesToTrack(picture, features, most, quality, minDistance, mask, blockSize);
    return features;
}

// A turned quadrilateral about centre, some of it possibly beyond the picture.
std::vector<cv::Point> Quad(cv::Point2f centre, float size, float angle, float squash)
{
    std::vector<cv::Point> quad;
    // Corners sit a quarter turn apart, and odd ones are pulled in by squash. Size 100, squash 0.5
    // and angle 0 give radii 50, 25, 50, 25, so size is the longer diagonal and the shape stays
    // convex, as fillConvexPoly needs.
    for (int k = 0; k < 4; ++k) {
        const float a = angle + k * static_cast<float>(CV_PI / 2.0);
        const float r = size * (k % 2 ? squash : 1.0f) / 2.0f;
        quad.emplace_back(cvRound(centre.x + r * std::cos(a)), cvRound(centre.y + r * std::sin(a)));
    }
    return quad;
}

TEST(FlowFeatures, SameAsOverTheWholePicture)
{
    cv::Mat grey;
    cv::cvtColor(scenes::MakeSequenceFrame(scenes::SequenceKind::HandHeld, 240, 3).frame, grey, cv::COLOR_BGR2GRAY);
    cv::RNG rng(7);
    int cases = 0, withFeatures = 0;
    for (int i = 0; i < 200; ++i) {
        // A view of the frame as the flow takes one (sometimes the frame
        // itself), and a marker's paper in it, sometimes over its edge.
        cv::Rect view(rng.uniform(-200, grey.cols), rng.uniform(-200, grey.rows), rng.uniform(16, 640),
                      rng.uniform(16, 480));
        view &= cv::Rect(cv::Point(0, 0), grey.size());
        if (i % 10 == 0)
            view = cv::Rect(cv::Point(0, 0), grey.size());
        if (view.width < 16 || view.height < 16)
            continue;
        const cv::Mat picture = grey(view);
        const float size = static_cast<float>(rng.uniform(12.0, 320.0));
        const cv::Point2f centre(static_cast<float>(rng.uniform(-0.2, 1.2) * view.width),
                                 static_cast<float>(rng.uniform(-0.2, 1.2) * view.height));
        const std::vector<cv::Point> outline =
            Quad(centre, size, static_cast<float>(rng.uniform(0.0, CV_PI)), static_cast<float>(rng.uniform(0.5, 1.0)));
        const double minDistance = i % 7 == 0 ? 3.0 : std::max(3.0, size / rng.uniform(4.0, 15.0));
        const int most = i % 5 == 0 ? 6 : 80;
        const int blockSize = i % 3 == 0 ? 3 : 5;
        // Every other case with a part of the outline taken out of the mask.
        const bool holed = i % 2 == 1;
        const cv::Mat mask = OutlineMask(picture.size(), outline, cv::Point(cvRound(centre.x), cvRound(centre.y)),
                                         holed ? cvRound(size * rng.uniform(0.1, 0.6)) : 0);
        const std::vector<cv::Point2f> expected = Reference(picture, mask, most, 0.01, minDistance, blockSize);
        EXPECT_EQ(FeaturesInside(picture, outline, most, 0.01, minDistance, blockSize, holed ? mask : cv::Mat()),
                  expected)
            << "case " << i << ": view " << view << ", size " << size << ", min distance " << minDistance
            << (holed ? ", holed" : "");
        ++cases;
        withFeatures += !expected.empty();
    }
    EXPECT_GT(withFeatures, cases / 2);  // the cases do test something
}

TEST(FlowFeatures, FlatPictureAndEmptyOutline)
{
    const cv::Mat flat(200, 300, CV_8UC1, cv::Scalar(128));
    const std::vector<cv::Point> outline{{50, 50}, {50, 150}, {150, 150}, {150, 50}};
    EXPECT_EQ(FeaturesInside(flat, outline, 80, 0.01, 5.0, 5),
              Reference(flat, OutlineMask(flat.size(), outline), 80, 0.01, 5.0, 5));
    EXPECT_TRUE(FeaturesInside(flat, {}, 80, 0.01, 5.0, 5).empty());
}

}  // namespace
}  // namespace ostrevim
