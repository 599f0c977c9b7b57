#include "steady/refine_corners.h"

#include "edge_lines.h"
#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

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
// A partly hidden side is trusted when this share of its points show and lie
// within kShownReach pixels of one line, spread over this share of its length.
constexpr double kLeastShownShare = 0.25;
constexpr double kShownReach = 0.75;
constexpr double kLeastShownSpan = 0.2;
// Weight of the given corners against each side's two conditions, where
// fewer than four sides show.
constexpr double kPriorWeight = 0.05;
constexpr double kShapeWeight = 1.0;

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

// Where edge points are sought along the side from a to b: how far across
// it, how far from the corners, how many and how far apart, and which way is
// out of the marker. Nothing on a side too short for it.
struct SideSamples {
    double reach, clearance, span, step;
    cv::Point2d along, outward;
    int wanted;
};
std::optional<SideSamples> SamplesAlong(cv::Point2d a, cv::Point2d b, cv::Point2d centre)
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
    const double span = length - 2.0 * clearance;
    return SideSamples{reach, clearance, span, span / std::max(1, wanted - 1), along, outward, wanted};
}

// The line of the edge along the side from a to b; nothing when the
// picture does not show one.
std::optional<EdgeLine> SideLine(const cv::Mat& grey, cv::Point2d a, cv::Point2d b, cv::Point2d centre)
{
    const auto samples = SamplesAlong(a, b, centre);
    if (!samples)
        return std::nullopt;
    const auto [reach, clearance, span, step, along, outward, wanted] = *samples;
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

bool HiddenAt(const cv::Mat& hidden, cv::Rect at, cv::Point2d p)
{
    if (hidden.empty())
        return false;
    const int x = static_cast<int>(std::lround(p.x)) - at.x, y = static_cast<int>(std::lround(p.y)) - at.y;
    return x >= 0 && y >= 0 && x < hidden.cols && y < hidden.rows && hidden.at<uchar>(y, x) != 0;
}

// The line of the edge along the side from a to b from the part of it that
// shows: edge points not under `hidden`, the line through two of them that
// most others lie on (an occluder's own edges lie off it), fitted again to
// those. Nothing when too few points agree or they cover too short a stretch
// to carry the line.
std::optional<EdgeLine> ShownSideLine(const cv::Mat& grey, cv::Point2d a, cv::Point2d b, cv::Point2d centre,
                                      const cv::Mat& hidden, cv::Rect hiddenAt)
{
    const auto samples = SamplesAlong(a, b, centre);
    if (!samples)
        return std::nullopt;
    const auto [reach, clearance, span, step, along, outward, wanted] = *samples;
    std::vector<cv::Point2d> points;
    std::vector<double> at;  // along the side
    for (int i = 0; i < wanted; ++i) {
        const double s = clearance + i * step;
        const cv::Point2d p = a + along * s;
        if (HiddenAt(hidden, hiddenAt, p) || HiddenAt(hidden, hiddenAt, p + outward * reach))
            continue;
        if (const auto offset = EdgeOffset(grey, p, outward, reach)) {
            points.push_back(p + outward * *offset);
            at.push_back(s);
        }
    }
    const int least = std::max(kLeastPoints, static_cast<int>(kLeastShownShare * wanted));
    const int n = static_cast<int>(points.size());
    if (n < least)
        return std::nullopt;
    // Every pair far enough apart proposes a line; the one most points lie on wins.
    const auto inliersOf = [&](const EdgeLine& line, std::vector<int>& in) {
        in.clear();
        for (int i = 0; i < n; ++i)
            if (std::abs(Distance(line, points[i])) <= kShownReach)
                in.push_back(i);
    };
    std::vector<int> best, in;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (at[j] - at[i] < kLeastShownSpan * span)
                continue;
            const cv::Point2d d = points[j] - points[i];
            const EdgeLine line{points[i], d * (1.0 / cv::norm(d))};
            inliersOf(line, in);
            if (in.size() > best.size())
                best.swap(in);
        }
    if (static_cast<int>(best.size()) < least)
        return std::nullopt;
    EdgeLine line;
    for (int round = 0; round < 2; ++round) {
        std::vector<cv::Point2d> kept;
        for (int i : best)
            kept.push_back(points[i]);
        line = FitLine(kept.data(), static_cast<int>(kept.size()));
        inliersOf(line, best);
        if (static_cast<int>(best.size()) < least)
            return std::nullopt;
    }
    if (at[best.back()] - at[best.front()] < kLeastShownSpan * span)
        return std::nullopt;
    double squares = 0.0;
    for (int i : best)
        squares += Distance(line, points[i]) * Distance(line, points[i]);
    if (std::sqrt(squares / best.size()) > kMostResidual)
        return std::nullopt;
    return line;
}

}  // namespace

std::optional<VisibleCorners> RefinedVisibleCorners(const cv::Mat& grey, const QuadCorners& corners,
                                                    const QuadCorners& reference, const cv::Mat& hidden,
                                                    cv::Rect hiddenAt)
{
    if (grey.type() != CV_8UC1 || grey.cols < 2 || grey.rows < 2)
        return std::nullopt;
    cv::Point2d centre(0, 0);
    for (const cv::Point2f& c : corners)
        centre += cv::Point2d(c) * 0.25;
    std::array<std::optional<EdgeLine>, 4> shown;
    int seen = 0;
    for (size_t k = 0; k < 4; ++k) {
        shown[k] = ShownSideLine(grey, cv::Point2d(corners[k]), cv::Point2d(corners[(k + 1) % 4]), centre, hidden,
                                 hiddenAt);
        seen += shown[k].has_value();
    }
    if (seen < 2)
        return std::nullopt;
    std::array<cv::Point2d, 4> traced;
    for (size_t k = 0; k < 4; ++k)
        traced[k] = cv::Point2d(corners[k]);
    if (seen == 4) {
        std::array<EdgeLine, 4> sides;
        for (size_t k = 0; k < 4; ++k)
            sides[k] = *shown[k];
        const auto placed = CornersOfSides(sides, traced, kRefineAgreement);
        if (!placed)
            return std::nullopt;
        return VisibleCorners{*placed, seen};
    }
    // The reference quad moved by the affine map that lays its sides on the
    // lines that show, and otherwise keeps nearest `corners`.
    cv::Point2d middle(0, 0);
    for (const cv::Point2f& r : reference)
        middle += cv::Point2d(r) * 0.25;
    cv::Matx66d normal = cv::Matx66d::zeros();
    cv::Vec6d right = cv::Vec6d::all(0.0);
    const auto add = [&](const cv::Vec6d& row, double value, double weight) {
        normal += weight * row * row.t();
        right += weight * value * row;
    };
    for (size_t k = 0; k < 4; ++k) {
        if (!shown[k])
            continue;
        const cv::Point2d n(shown[k]->direction.y, -shown[k]->direction.x);
        for (const size_t j : {k, (k + 1) % 4}) {
            const cv::Point2d r = cv::Point2d(reference[j]) - middle;
            add(cv::Vec6d(n.x * r.x, n.x * r.y, n.x, n.y * r.x, n.y * r.y, n.y), n.dot(shown[k]->point), 1.0);
        }
    }
    // Three sides of a parallelogram do not tell how long it is: the map
    // is also held near a turn, a scale and a shift of the reference, which
    // a short while of a hand-held camera's motion keeps it.
    const double size = std::sqrt(std::abs(cv::contourArea(std::vector<cv::Point2f>(reference.begin(), reference.end()))));
    add(cv::Vec6d(size, 0.0, 0.0, 0.0, -size, 0.0), 0.0, kShapeWeight);
    add(cv::Vec6d(0.0, size, 0.0, size, 0.0, 0.0), 0.0, kShapeWeight);
    for (size_t j = 0; j < 4; ++j) {
        const cv::Point2d r = cv::Point2d(reference[j]) - middle;
        add(cv::Vec6d(r.x, r.y, 1.0, 0.0, 0.0, 0.0), traced[j].x, kPriorWeight);
        add(cv::Vec6d(0.0, 0.0, 0.0, r.x, r.y, 1.0), traced[j].y, kPriorWeight);
    }
    cv::Vec6d affine;
    if (!cv::solve(normal, right, affine, cv::DECOMP_CHOLESKY))
        return std::nullopt;
    QuadCorners placed;
    for (size_t j = 0; j < 4; ++j) {
        cv::Point2d p;
        const auto before = shown[(j + 3) % 4], after = shown[j];
        if (before && after) {
            const auto crossing = Intersection(*before, *after);
            if (!crossing)
                return std::nullopt;
            p = *crossing;
        } else {
            const cv::Point2d r = cv::Point2d(reference[j]) - middle;
            p = {affine[0] * r.x + affine[1] * r.y + affine[2], affine[3] * r.x + affine[4] * r.y + affine[5]};
        }
        if (!(cv::norm(p - traced[j]) <= kRefineAgreement))
            return std::nullopt;
        placed[j] = cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return VisibleCorners{placed, seen};
}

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

std::vector<bool> RefineCorners(const cv::Mat& grey, std::vector<Paint>& paints, bool inParallel)
{
    // Each paint refined on its own, into its own place.
    std::vector<uchar> done(paints.size(), 0);
    const auto refine = [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            if (!paints[i].tracked)
                if (const auto refined = RefinedCorners(grey, paints[i].corners)) {
                    paints[i].corners = *refined;
                    done[i] = 1;
                }
    };
    const cv::Range all(0, static_cast<int>(paints.size()));
    if (inParallel)
        InParallel(all, refine);
    else
        refine(all);
    return std::vector<bool>(done.begin(), done.end());
}

}  // namespace ostrevim
