#include "steady/refine_corners.h"

#include "edge_lines.h"

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

// Across a side, the edge is looked for this far either way of the traced
// outline (less on short sides, whose border and glyph margin are narrow).
// Only one edge falls outwards between the glyph and the paper, so the
// search may reach beyond the outline's error without taking another.
constexpr double kSearchReach = 5.0;
constexpr double kSearchShare = 0.1;
constexpr double kSearchLeast = 2.0;
constexpr double kProfileStep = 0.25;
// Edge points are taken this far from the corners, where the other side's
// edge would pull them.
constexpr double kCornerClearance = 2.5;
constexpr int kMostPointsPerSide = 48;
// An edge point needs this much fall in brightness per pixel.
constexpr double kLeastFall = 8.0;
// A side is trusted when this share of its points lie on its line, within
// kMostResidual pixels RMS.
constexpr double kLeastInlierShare = 0.6;
constexpr int kLeastPoints = 6;
constexpr double kMostResidual = 0.4;

// Where along the normal, from `at`, the brightness falls fastest going
// outwards: the centroid of the upper half of the fall's peak. Nothing when
// the profile leaves the picture or has no clear fall.
std::optional<double> EdgeOffset(const cv::Mat& grey, cv::Point2d at, cv::Point2d outward, double reach)
{
    // Samples from -reach - 0.5 to reach + 0.5; the fall at s is I(s - 0.5) - I(s + 0.5).
    const int half = static_cast<int>(std::lround(reach / kProfileStep));
    const int shift = static_cast<int>(std::lround(0.5 / kProfileStep));
    const int count = 2 * (half + shift) + 1;
    double profile[2 * 64 + 1];
    if (count > static_cast<int>(sizeof profile / sizeof profile[0]))
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const double s = (i - half - shift) * kProfileStep;
        if (!GreyAt(grey, at.x + s * outward.x, at.y + s * outward.y, &profile[i]))
            return std::nullopt;
    }
    double fall[2 * 64 + 1];
    const int falls = 2 * half + 1;
    int peak = 0;
    for (int j = 0; j < falls; ++j) {
        fall[j] = profile[j] - profile[j + 2 * shift];
        if (fall[j] > fall[peak])
            peak = j;
    }
    if (fall[peak] < kLeastFall)
        return std::nullopt;
    const double floor = 0.5 * fall[peak];
    int low = peak, high = peak;
    while (low > 0 && fall[low - 1] > floor)
        --low;
    while (high < falls - 1 && fall[high + 1] > floor)
        ++high;
    if (low == 0 || high == falls - 1)  // the peak runs out of the window: not this edge
        return std::nullopt;
    double weight = 0.0, moment = 0.0;
    for (int j = low; j <= high; ++j) {
        weight += fall[j] - floor;
        moment += (fall[j] - floor) * (j - half) * kProfileStep;
    }
    return moment / weight;
}

// The line of the edge along the side from a to b; nothing when the
// picture does not show one.
std::optional<EdgeLine> SideLine(const cv::Mat& grey, cv::Point2d a, cv::Point2d b, cv::Point2d centre)
{
    const double length = cv::norm(b - a);
    const double reach = std::clamp(kSearchShare * length, kSearchLeast, kSearchReach);
    const double clearance = kCornerClearance + reach;
    if (length < 2.0 * clearance + kLeastPoints)
        return std::nullopt;
    const cv::Point2d along = (b - a) * (1.0 / length);
    cv::Point2d outward(along.y, -along.x);
    if (outward.dot((a + b) * 0.5 - centre) < 0.0)
        outward = -outward;
    const int wanted = std::min(kMostPointsPerSide, static_cast<int>(length - 2.0 * clearance) + 1);
    const double step = (length - 2.0 * clearance) / std::max(1, wanted - 1);
    std::vector<cv::Point2d> points;
    points.reserve(wanted);
    for (int i = 0; i < wanted; ++i) {
        const cv::Point2d at = a + along * (clearance + i * step);
        if (const auto offset = EdgeOffset(grey, at, outward, reach))
            points.push_back(at + outward * *offset);
    }
    if (static_cast<int>(points.size()) < std::max(kLeastPoints, static_cast<int>(kLeastInlierShare * wanted)))
        return std::nullopt;
    // Fitted, then fitted again without the points that stray (a speck, the
    // glyph touching the edge).
    EdgeLine line = FitLine(points.data(), static_cast<int>(points.size()));
    std::vector<double> residuals;
    for (const cv::Point2d& p : points)
        residuals.push_back(std::abs(Distance(line, p)));
    std::vector<double> sorted = residuals;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double cut = std::max(0.5, 3.0 * 1.4826 * sorted[sorted.size() / 2]);
    std::vector<cv::Point2d> kept;
    for (size_t i = 0; i < points.size(); ++i)
        if (residuals[i] <= cut)
            kept.push_back(points[i]);
    if (static_cast<int>(kept.size()) < std::max(kLeastPoints, static_cast<int>(kLeastInlierShare * wanted)))
        return std::nullopt;
    line = FitLine(kept.data(), static_cast<int>(kept.size()));
    double squares = 0.0;
    for (const cv::Point2d& p : kept)
        squares += Distance(line, p) * Distance(line, p);
    if (std::sqrt(squares / kept.size()) > kMostResidual)
        return std::nullopt;
    return line;
}

}  // namespace

std::optional<QuadCorners> RefinedCorners(const cv::Mat& grey, const QuadCorners& corners)
{
    if (grey.type() != CV_8UC1 || grey.cols < 2 || grey.rows < 2)
        return std::nullopt;
    cv::Point2d centre(0, 0);
    for (const cv::Point2f& c : corners)
        centre += cv::Point2d(c) * 0.25;
    std::array<EdgeLine, 4> sides;
    for (size_t k = 0; k < 4; ++k) {
        const auto line = SideLine(grey, cv::Point2d(corners[k]), cv::Point2d(corners[(k + 1) % 4]), centre);
        if (!line)
            return std::nullopt;
        sides[k] = *line;
    }
    std::array<cv::Point2d, 4> traced;
    for (size_t k = 0; k < 4; ++k)
        traced[k] = cv::Point2d(corners[k]);
    return CornersOfSides(sides, traced, kRefineAgreement);
}

std::vector<bool> RefineCorners(const cv::Mat& grey, std::vector<Paint>& paints)
{
    std::vector<bool> done(paints.size(), false);
    for (size_t i = 0; i < paints.size(); ++i)
        if (!paints[i].tracked)
            if (const auto refined = RefinedCorners(grey, paints[i].corners)) {
                paints[i].corners = *refined;
                done[i] = true;
            }
    return done;
}

}  // namespace ostrevim
