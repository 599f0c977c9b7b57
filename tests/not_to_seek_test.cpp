// Where edges may not be sought about a marker: the mask worked out in parts
// is the whole mask there, and the whole mask is the straightforward one.

#include "scenes/sequences.h"
#include "steady/not_to_seek.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrevim {
namespace {

// The mask as the stage first worked it out: colour over the whole region,
// its mean and growth in place.
cv::Mat Straightforward(const cv::Mat& upright, const TrackedMarker& marker, cv::Rect at)
{
    cv::Mat u(at.size(), CV_16S), v(at.size(), CV_16S);
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x) {
            const cv::Vec3b c = upright.at<cv::Vec3b>(at.y + y, at.x + x);
            u.at<short>(y, x) = static_cast<short>(c[0] - c[1]);
            v.at<short>(y, x) = static_cast<short>(c[2] - c[1]);
        }
    cv::blur(u, u, cv::Size(5, 5));
    cv::blur(v, v, cv::Size(5, 5));
    const auto median = [](const cv::Mat& m) {
        std::vector<short> values(m.begin<short>(), m.end<short>());
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const InFrontState& state = marker.inFront;
    const int mu = state.tinted ? cvRound(state.tint.x) : median(u),
              mv = state.tinted ? cvRound(state.tint.y) : median(v);
    cv::Mat mask(at.size(), CV_8UC1);
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x) {
            const int du = u.at<short>(y, x) - mu, dv = v.at<short>(y, x) - mv;
            mask.at<uchar>(y, x) = du * du + dv * dv > 144 ? 255 : 0;
        }
    cv::dilate(mask, mask, cv::Mat(), cv::Point(-1, -1), 3);
    return mask;
}

TEST(NotToSeek, InPartsAsWholeAndWholeAsStraightforward)
{
    cv::RNG rng(3);
    int parts = 0, set = 0;
    for (int i = 0; i < 60; ++i) {
        // Frames with a hand and a pen over markers, and coloured footage.
        const auto kind = i % 3 == 2 ? scenes::SequenceKind::DissolveToFootage : scenes::SequenceKind::InFront;
        const cv::Mat upright = scenes::MakeSequenceFrame(kind, i % 3 == 2 ? 120 : 40 + 4 * i, 3).frame;
        TrackedMarker marker;
        const cv::Point2f centre(static_cast<float>(rng.uniform(-40, upright.cols + 40)),
                                 static_cast<float>(rng.uniform(-40, upright.rows + 40)));
        const float size = static_cast<float>(rng.uniform(4.0, 260.0)),
                    turn = static_cast<float>(rng.uniform(0.0, CV_PI));
        for (int k = 0; k < 4; ++k) {
            const float a = turn + k * static_cast<float>(CV_PI / 2.0);
            marker.corners[k] = centre + cv::Point2f(std::cos(a), std::sin(a)) * (size * rng.uniform(0.6f, 0.8f));
        }
        marker.inFront.tinted = i % 5 != 0;
        marker.inFront.tint =
            cv::Point2f(static_cast<float>(rng.uniform(-20.0, 20.0)), static_cast<float>(rng.uniform(-20.0, 20.0)));

        cv::Mat whole;
        cv::Rect at;
        NotToSeek(upright, marker, whole, at);
        EXPECT_EQ(at, RegionAbout(marker, upright.size()));
        if (at.empty()) {
            EXPECT_TRUE(whole.empty());
            continue;
        }
        EXPECT_EQ(cv::norm(whole, Straightforward(upright, marker, at), cv::NORM_INF), 0.0) << "case " << i;
        set += cv::countNonZero(whole) > 0;
        if (!marker.inFront.tinted) continue;
        // Parts anywhere in the region, thin or wide, on its edges or not,
        // some overlapping.
        std::vector<cv::Rect> wanted;
        for (int p = 0; p < 1 + i % 4; ++p) {
            const cv::Point a(rng.uniform(0, at.width), rng.uniform(0, at.height));
            const cv::Point b(rng.uniform(0, at.width), rng.uniform(0, at.height));
            cv::Rect part(cv::Point(std::min(a.x, b.x), std::min(a.y, b.y)),
                          cv::Point(std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1));
            if (p == 1) part.height = std::min(part.height, 1 + i % 3);
            wanted.push_back(part);
        }
        cv::Mat inParts;
        MaskWithin(upright, marker, at, wanted, inParts);
        for (const cv::Rect& part : wanted) {
            EXPECT_EQ(cv::norm(inParts(part), whole(part), cv::NORM_INF), 0.0) << "case " << i << ", part " << part;
            ++parts;
        }
    }
    EXPECT_GT(set, 10);  // masks with colour in them are compared
    EXPECT_GT(parts, 60);
}

}  // namespace
}  // namespace ostrevim
