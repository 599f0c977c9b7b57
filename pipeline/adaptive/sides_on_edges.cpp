#include "adaptive/sides_on_edges.h"

#include "edge_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace ostrevim {
namespace {

// Across each side: the edge is looked for this far either way of it (a
// share of the side, at least kLeastReach), at most kMostPoints times along
// it, kClearance (a share of the side, at least a pixel) clear of the
// corners, where the other side's edge crosses.
constexpr double kReachShare = 0.08;
constexpr double kLeastReach = 3.0;
constexpr double kClearance = 0.08;
constexpr int kMostPoints = 24;
constexpr double kPointStep = 0.75;     // px between points along a side
constexpr double kLeastFall = 6.0;      // grey levels over a pixel
constexpr double kFallShare = 0.3;      // of the side's median fall: weaker ones are texture or noise
// Of a side's points, this many must lie on its line, over this much of its
// length: a field smeared by motion keeps its margin only beside the glyph's
// light cells.
constexpr double kLeastOnEdge = 0.33;
constexpr double kLeastSpread = 0.4;
// The outline's corners are moved to where the side lines meet, at most this
// far (a share of the mean side, at least kLeastSnap): the outline's polygon
// puts a corner a pixel or more along its edge, motion and blur a few pixels
// off it; farther, the outline is bent round something else.
constexpr double kSnapShare = 0.15;
constexpr double kLeastSnap = 6.0;
// The points lie this close to their line (RMS, a share of the side, at
// least kLeastResidual): an edge, not scattered texture or noise.
constexpr double kResidualShare = 0.025;
constexpr double kLeastResidual = 1.5;

struct SidePoints {
    std::vector<cv::Point2d> at;
    std::vector<double> fall;
    int wanted = 0;
};

SidePoints FallsAlong(const cv::Mat& grey, cv::Point2d a, cv::Point2d b, cv::Point2d centre)
{
    SidePoints side;
    const double length = cv::norm(b - a);
    if (length < 1e-3)
        return side;
    const double clearance = std::max(1.0, kClearance * length);
    side.wanted = std::clamp(static_cast<int>((length - 2.0 * clearance) / kPointStep) + 1, 4, kMostPoints);
    const cv::Point2d along = (b - a) * (1.0 / length);
    cv::Point2d outward(along.y, -along.x);
    if (outward.dot((a + b) * 0.5 - centre) < 0.0)
        outward = -outward;
    const double reach = std::max(kLeastReach, kReachShare * length);
    const double step = reach > 8.0 ? 0.5 : 0.25;  // falls are taken over a whole pixel
    const double spacing = (length - 2.0 * clearance) / (side.wanted - 1);
    for (int i = 0; i < side.wanted; ++i) {
        const cv::Point2d on = a + along * (clearance + i * spacing);
        if (const auto edge = FallAcross(grey, on, outward, reach, step, kLeastFall)) {
            side.at.push_back(on + outward * edge->offset);
            side.fall.push_back(edge->fall);
        }
    }
    return side;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

std::optional<Square> CornersOnEdges(const cv::Mat& grey, const Square& square)
{
    if (grey.type() != CV_8UC1 || grey.cols < 2 || grey.rows < 2)
        return std::nullopt;
    cv::Point2d centre(0, 0);
    double meanSide = 0.0;
    std::array<cv::Point2d, 4> corners;
    for (int k = 0; k < 4; ++k) {
        corners[k] = cv::Point2d(square[k]);
        centre += corners[k] * 0.25;
        meanSide += 0.25 * cv::norm(square[(k + 1) % 4] - square[k]);
    }
    std::array<EdgeLine, 4> lines;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d a = corners[k], b = corners[(k + 1) % 4];
        const SidePoints side = FallsAlong(grey, a, b, centre);
        const double least = kFallShare * Median(side.fall);
        std::vector<cv::Point2d> points;
        for (size_t i = 0; i < side.at.size(); ++i)
            if (side.fall[i] >= least)
                points.push_back(side.at[i]);
        const int needed = std::max(4, static_cast<int>(std::ceil(kLeastOnEdge * side.wanted)));
        if (static_cast<int>(points.size()) < needed)
            return std::nullopt;
        int kept = 0;
        lines[k] = FitLineWithoutStrays(points.data(), static_cast<int>(points.size()), &kept);
        if (kept < needed)
            return std::nullopt;
        // Spread along the side, so that the line is the side's own.
        const cv::Point2d along = (b - a) * (1.0 / cv::norm(b - a));
        double first = 1e9, last = -1e9;
        for (int i = 0; i < kept; ++i) {
            first = std::min(first, (points[i] - a).dot(along));
            last = std::max(last, (points[i] - a).dot(along));
        }
        if (last - first < kLeastSpread * cv::norm(b - a))
            return std::nullopt;
        double squares = 0.0;
        for (int i = 0; i < kept; ++i)
            squares += Distance(lines[k], points[i]) * Distance(lines[k], points[i]);
        if (std::sqrt(squares / kept) > std::max(kLeastResidual, kResidualShare * cv::norm(b - a)))
            return std::nullopt;
    }
    // Painted where the side lines meet, when that is near the outline's corners.
    const auto met = CornersOfSides(lines, corners, std::max(kLeastSnap, kSnapShare * meanSide));
    if (!met)
        return std::nullopt;
    Square onEdges;
    for (int k = 0; k < 4; ++k)
        onEdges[k] = cv::Point(cvRound((*met)[k].x), cvRound((*met)[k].y));
    return onEdges;
}

}  // namespace ostrevim
