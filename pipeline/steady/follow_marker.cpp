#include "steady/follow_marker.h"

#include "steady/flow_features.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrevim {
namespace {

// Features are taken on the marker and its paper: the quad grown about its
// centre by this factor.
constexpr double kPaperGrowth = 1.6;
// The flow is worked out within the features' box grown by this share of
// the marker's size (how far it may move in a frame: a quick turn of the
// camera carries it more than half its size) plus a few pixels.
constexpr double kMotionReach = 2.0;
constexpr int kMostFeatures = 80;
constexpr int kLeastAgreeing = 8;
constexpr int kFewFeatures = 2 * kLeastAgreeing;
constexpr double kMostRoundTrip = 1.5;  // pixels, flowing there and back
constexpr double kRansacReach = 1.5;     // pixels
constexpr double kLeastInlierShare = 0.5;
constexpr double kMostAreaChange = 1.33;
const cv::Size kFlowWindow(31, 31);
constexpr int kPyramidLevels = 4;

double Area(const QuadCorners& q)
{
    return std::abs(cv::contourArea(std::vector<cv::Point2f>(q.begin(), q.end())));
}

bool Convex(const QuadCorners& q) { return cv::isContourConvex(std::vector<cv::Point2f>(q.begin(), q.end())); }

cv::Rect Box(const std::vector<cv::Point2f>& points, double grow, cv::Size size)
{
    const cv::Rect2f box = cv::boundingRect(points);
    const float g = static_cast<float>(grow);
    const cv::Rect grown(cv::Point(static_cast<int>(std::floor(box.x - g)), static_cast<int>(std::floor(box.y - g))),
                         cv::Point(static_cast<int>(std::ceil(box.x + box.width + g)) + 1,
                                   static_cast<int>(std::ceil(box.y + box.height + g)) + 1));
    return grown & cv::Rect(cv::Point(0, 0), size);
}

}  // namespace

std::vector<cv::Point2f> PaperOf(const QuadCorners& corners)
{
    const cv::Point2f centre = Centre(corners);
    std::vector<cv::Point2f> paper;
    for (const cv::Point2f& c : corners)
        paper.push_back(centre + (c - centre) * static_cast<float>(kPaperGrowth));
    return paper;
}

std::optional<QuadCorners> FollowMarker(const cv::Mat& previousGrey, const cv::Mat& grey, const QuadCorners& corners,
                                        const cv::Mat& hidden, cv::Rect hiddenAt,
                                        const std::vector<QuadCorners>& others)
{
    if (previousGrey.empty() || previousGrey.size() != grey.size() || !Convex(corners))
        return std::nullopt;
    std::vector<cv::Point2f> paper = PaperOf(corners);
    const double size = std::sqrt(Area(corners));
    const cv::Rect region = Box(paper, kMotionReach * size + 8.0, grey.size());
    if (region.width < 16 || region.height < 16)
        return std::nullopt;
    const cv::Point2f origin(static_cast<float>(region.x), static_cast<float>(region.y));

    // Features of the earlier picture on the marker and its paper.
    const cv::Mat before = previousGrey(region), now = grey(region);
    std::vector<cv::Point> outline;
    for (const cv::Point2f& p : paper)
        outline.emplace_back(cvRound(p.x - origin.x), cvRound(p.y - origin.y));
    // Nor on what lay in front (a finger's edge moves with the finger), a
    // few pixels around it included. Picked over the paper's box, which gives
    // the same points as over the whole region.
    cv::Rect common;
    if (!hidden.empty() && hidden.size() == hiddenAt.size())
        common = hiddenAt & region;
    cv::Mat mask;
    const auto withMask = [&] {
        if (mask.empty()) {
            mask = cv::Mat::zeros(region.size(), CV_8UC1);
            cv::fillConvexPoly(mask, outline, cv::Scalar(255));
        }
    };
    if (!common.empty()) {
        withMask();
        cv::Mat wide;
        cv::dilate(hidden(common - hiddenAt.tl()), wide, cv::Mat(), cv::Point(-1, -1), 3);
        mask(common - region.tl()).setTo(0, wide);
    }
    // A feature whose flow window takes in another marker's sheet may be
    // carried along with it.
    const int windowReach = kFlowWindow.width / 2;
    static const cv::Mat windowShape =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * windowReach + 1, 2 * windowReach + 1));
    for (const QuadCorners& other : others) {
        const std::vector<cv::Point2f> sheet = PaperOf(other);
        const cv::Rect near = cv::boundingRect(sheet);
        const cv::Rect reached(near.x - windowReach, near.y - windowReach, near.width + 2 * windowReach,
                               near.height + 2 * windowReach);
        if ((reached & region).empty())
            continue;
        withMask();
        cv::Mat on = cv::Mat::zeros(region.size(), CV_8UC1);
        std::vector<cv::Point> onRegion;
        for (const cv::Point2f& p : sheet)
            onRegion.emplace_back(cvRound(p.x - origin.x), cvRound(p.y - origin.y));
        cv::fillConvexPoly(on, onRegion, cv::Scalar(255));
        cv::dilate(on, on, windowShape);
        mask.setTo(0, on);
    }
    std::vector<cv::Point2f> from =
        FeaturesInside(before, outline, kMostFeatures, 0.01, std::max(3.0, size / 15.0), 5, mask);
    // Where little of a plain marker shows (a hand over most of it), closer
    // features than usual, so that enough remain to agree on.
    if (static_cast<int>(from.size()) < kFewFeatures)
        from = FeaturesInside(before, outline, kMostFeatures, 0.01, std::max(2.0, size / 40.0), 5, mask);
    if (static_cast<int>(from.size()) < kLeastAgreeing)
        return std::nullopt;

    // There and back again; only points that return to where they started count.
    std::vector<cv::Point2f> to, back;
    std::vector<uchar> found, returned;
    std::vector<float> error;
    const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);
    // Each picture's pyramid made once for both ways, as the flow would make it.
    std::vector<cv::Mat> beforePyramid, nowPyramid;
    cv::buildOpticalFlowPyramid(before, beforePyramid, kFlowWindow, kPyramidLevels, false);
    cv::buildOpticalFlowPyramid(now, nowPyramid, kFlowWindow, kPyramidLevels, false);
    cv::calcOpticalFlowPyrLK(beforePyramid, nowPyramid, from, to, found, error, kFlowWindow, kPyramidLevels, stop);
    cv::calcOpticalFlowPyrLK(nowPyramid, beforePyramid, to, back, returned, error, kFlowWindow, kPyramidLevels, stop);
    std::vector<cv::Point2f> agreeingFrom, agreeingTo;
    for (size_t i = 0; i < from.size(); ++i) {
        if (found[i] && returned[i] && cv::norm(back[i] - from[i]) <= kMostRoundTrip) {
            agreeingFrom.push_back(from[i] + origin);
            agreeingTo.push_back(to[i] + origin);
        }
    }
    if (static_cast<int>(agreeingFrom.size()) < kLeastAgreeing)
        return std::nullopt;

    std::vector<uchar> inliers;
    const cv::Mat h = cv::findHomography(agreeingFrom, agreeingTo, cv::RANSAC, kRansacReach, inliers);
    if (h.empty())
        return std::nullopt;
    const int agreeing = cv::countNonZero(inliers);
    if (agreeing < kLeastAgreeing || agreeing < kLeastInlierShare * agreeingFrom.size())
        return std::nullopt;

    QuadCorners moved;
    cv::perspectiveTransform(std::vector<cv::Point2f>(corners.begin(), corners.end()), paper, h);
    std::copy(paper.begin(), paper.end(), moved.begin());
    const double change = Area(moved) / Area(corners);
    if (!Convex(moved) || !(change <= kMostAreaChange && change >= 1.0 / kMostAreaChange) ||
        !WhollyInside(moved, grey.size()))
        return std::nullopt;
    return moved;
}

}  // namespace ostrevim
