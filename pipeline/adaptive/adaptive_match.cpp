#include "adaptive/adaptive_match.h"

#include "adaptive/border_fields.h"
#include "adaptive/edges_first.h"
#include "adaptive/observed_resolution.h"
#include "kernels/patch_distance.h"
#include "adaptive/patch_levels.h"
#include "adaptive/sides_on_edges.h"
#include "adaptive/small_markers.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

bool Inside(const Square& inner, const Square& outer)
{
    const std::vector<cv::Point> polygon(outer.begin(), outer.end());
    return std::all_of(inner.begin(), inner.end(),
                       [&](cv::Point p) { return cv::pointPolygonTest(polygon, p, false) >= 0.0; });
}

double Area(const Square& square)
{
    const std::vector<cv::Point> outline(square.begin(), square.end());
    return std::fabs(cv::contourArea(outline));
}

}  // namespace

double MeanSide(const Square& square)
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += cv::norm(square[(k + 1) % 4] - square[k]);
    return sum / 4.0;
}

double NearestDistance(const std::vector<SquareMatch>& matches)
{
    double best = 1e9;
    for (const SquareMatch& m : matches)
        best = std::min(best, m.distance);
    return best;
}

void DropMatchesInsideMatches(const SquareList& squares, std::vector<std::vector<SquareMatch>>& found)
{
    std::vector<size_t> matched;
    for (size_t n = 0; n < found.size(); ++n)
        if (!found[n].empty())
            matched.push_back(n);
    std::vector<size_t> inner;
    for (size_t n : matched) {
        const Square square = SquareAt(squares, n);
        const double area = Area(square);
        for (size_t m : matched) {
            const Square outer = SquareAt(squares, m);
            if (m != n && area < kInnerShare * Area(outer) && Inside(square, outer)) {
                inner.push_back(n);
                break;
            }
        }
    }
    for (size_t n : inner)
        found[n].clear();
}

void DropRepeatedMatches(const SquareList& squares, const std::vector<char>& onEdgesFirst,
                         std::vector<std::vector<SquareMatch>>& found)
{
    std::vector<double> nearest(found.size());
    for (size_t n = 0; n < found.size(); ++n)
        nearest[n] = NearestDistance(found[n]);
    const auto before = [&](size_t m, size_t n) {
        return !onEdgesFirst[m] || nearest[m] < nearest[n] || (nearest[m] == nearest[n] && m < n);
    };
    for (size_t n = 0; n < found.size(); ++n)
        for (size_t m = 0; m < found.size() && onEdgesFirst[n] && !found[n].empty(); ++m)
            if (m != n && !found[m].empty() && before(m, n) &&
                SameQuadrilateral(SquareAt(squares, n), SquareAt(squares, m)))
                found[n].clear();
}

AdaptivePatterns AdaptivePatternsOf(const MarkerSet& set)
{
    AdaptivePatterns patterns(set.SlotCount());
    for (int i = 0; i < set.SlotCount(); ++i) {
        const cv::Mat& pattern = set.slots[i].pattern;
        if (!pattern.empty() && pattern.type() == CV_8UC1)
            cv::resize(pattern, patterns[i], cv::Size(kAdaptiveSize, kAdaptiveSize), 0.0, 0.0, cv::INTER_AREA);
    }
    return patterns;
}

cv::Mat FlattenSquare(const cv::Mat& grey, const Square& square)
{
    // The square's corner points are its outermost pixels; they go to the
    // centres of the patch's corner pixels' outer corners, a layout that a
    // quarter turn maps onto itself.
    const float low = -0.5f, high = kAdaptiveSize - 0.5f;
    const std::array<cv::Point2f, 4> target{cv::Point2f(low, low), cv::Point2f(low, high), cv::Point2f(high, high),
                                            cv::Point2f(high, low)};
    const std::array<cv::Point2f, 4> source = RotatedCorners(square, 0);
    cv::Mat patch;
    cv::warpPerspective(grey, patch, cv::getPerspectiveTransform(source.data(), target.data()),
                        cv::Size(kAdaptiveSize, kAdaptiveSize), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return patch;
}

cv::Mat LevelledPatch(const cv::Mat& grey, const Square& square)
{
    cv::Mat patch = FlattenSquare(grey, square);
    EvenOutLight(patch);
    return NormaliseLevels(patch) ? patch : cv::Mat();
}

namespace {

constexpr double kFitFrom = 0.34;  // a square this near a pattern may be a blurred marker a pixel off
constexpr double kFitTo = 0.25;    // moved corners must fit clearly: clutter moved to fit reached 0.268
constexpr int kFitRounds = 3;
constexpr double kFarAway = 200.0;  // above any relative distance of 8-bit pictures that counts
constexpr double kSoftFrom = 0.45;  // nearer than this, a square may be a marker softer than its size says

// A slot's pattern as the square shows it: at the square's observed
// resolution, and at half of it for a square also smeared by motion or
// defocus. Its distance is the nearer of the two.
struct SeenPattern {
    cv::Mat sharp, soft;
    int64_t sharpNorm = 0, softNorm = 0;
};

SeenPattern SeenAt(const cv::Mat& pattern, double side)
{
    SeenPattern seen;
    if (pattern.empty())
        return seen;
    seen.sharp = ObservedResolution(pattern, side);
    seen.sharpNorm = SquaredNorm(seen.sharp);
    if (side / 2.0 < pattern.cols) {  // else the same picture
        seen.soft = ObservedResolution(pattern, side / 2.0);
        seen.softNorm = SquaredNorm(seen.soft);
    }
    return seen;
}

double DistanceTo(const cv::Mat& turned, const SeenPattern& seen)
{
    if (seen.sharp.empty())
        return kFarAway;
    const double sharp = RelativeDistance(turned, seen.sharp, seen.sharpNorm);
    return seen.soft.empty() ? sharp : std::min(sharp, RelativeDistance(turned, seen.soft, seen.softNorm));
}

// The square's distance to one slot's pattern in rotation r.
double DistanceInRotation(const cv::Mat& grey, const Square& square, const cv::Mat& pattern, int r)
{
    cv::Mat patch = LevelledPatch(grey, square);
    if (patch.empty())
        return kFarAway;
    for (int t = 0; t < r; ++t)
        cv::rotate(patch, patch, cv::ROTATE_90_CLOCKWISE);
    return DistanceTo(patch, SeenAt(pattern, MeanSide(square)));
}

// Moves the corners a pixel at a time, each coordinate in turn, while the
// distance to the pattern in rotation r falls. Outlines traced in a blurred
// frame lie a pixel or two off the printed corners, which costs a small
// marker more than the limit's margin.
double FitCorners(const cv::Mat& grey, Square& square, const cv::Mat& pattern, int r, double distance)
{
    for (int round = 0; round < kFitRounds && distance >= kFitTo; ++round) {
        bool moved = false;
        for (int c = 0; c < 8; ++c) {
            for (int step : {-1, 1}) {
                Square trial = square;
                (c % 2 ? trial[c / 2].y : trial[c / 2].x) += step;
                const double d = DistanceInRotation(grey, trial, pattern, r);
                if (d < distance) {
                    distance = d;
                    square = trial;
                    moved = true;
                }
            }
        }
        if (!moved)
            break;
    }
    return distance;
}

}  // namespace

std::vector<SquareMatch> MatchesOfDistances(const AdaptiveDistances& d, int index)
{
    std::vector<SquareMatch> found;
    for (int r = 0; r < 4; ++r) {
        double best = kFarAway;
        int slot = 0;
        for (size_t i = 0; i < d[r].size(); ++i) {
            if (d[r][i] < best) {
                best = d[r][i];
                slot = static_cast<int>(i) + 1;
            }
        }
        if (best < kMatchLimit)
            found.push_back({index, r, slot, best});
    }
    return found;
}

std::pair<int, int> Nearest(const AdaptiveDistances& d)
{
    int r = 0, slot = 0;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < static_cast<int>(d[t].size()); ++i)
            if (d[t][i] < d[r][slot]) {
                r = t;
                slot = i;
            }
    return {r, slot};
}

AdaptiveDistances DistancesOf(const cv::Mat& grey, const Square& square, const AdaptivePatterns& patterns)
{
    return PatchDistances(LevelledPatch(grey, square), MeanSide(square), patterns);
}

AdaptiveDistances PatchDistances(const cv::Mat& patch, double side, const AdaptivePatterns& patterns)
{
    const int count = static_cast<int>(patterns.size());
    AdaptiveDistances d;
    for (auto& row : d)
        row.assign(count, kFarAway);
    if (patch.empty())
        return d;
    std::vector<cv::Mat> sharp(count);
    std::vector<int64_t> norms(count);
    for (int i = 0; i < count; ++i) {
        if (!patterns[i].empty()) {
            sharp[i] = ObservedResolution(patterns[i], side);
            norms[i] = SquaredNorm(sharp[i]);
        }
    }
    // Rotation r puts the square's Point r at the patch's top left: the
    // rotation-0 patch turned clockwise r times.
    std::array<cv::Mat, 4> turned{patch};
    for (int r = 1; r < 4; ++r)
        cv::rotate(turned[r - 1], turned[r], cv::ROTATE_90_CLOCKWISE);
    double best = kFarAway;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < count; ++i)
            if (!sharp[i].empty())
                best = std::min(best, d[r][i] = RelativeDistance(turned[r], sharp[i], norms[i]));
    // The softer look only where the sharp one found nothing but came near:
    // most squares are clutter far from every pattern, or markers matched.
    if (best < kMatchLimit || best >= kSoftFrom)
        return d;
    for (int i = 0; i < count; ++i) {
        const SeenPattern seen = SeenAt(patterns[i], side);
        for (int r = 0; r < 4 && !seen.soft.empty(); ++r)
            d[r][i] = std::min(d[r][i], RelativeDistance(turned[r], seen.soft, seen.softNorm));
    }
    return d;
}

std::vector<SquareMatch> AdaptiveMatch(const cv::Mat& grey, Square& square, int index,
                                       const AdaptivePatterns& patterns, bool* onEdgesFirst)
{
    // A small square is judged by its own stages first; one too small for
    // the square finder's usual least area only by them.
    if (MeanSide(square) < kSmallSide) {
        std::vector<SquareMatch> small = SmallSquareMatch(grey, square, index, patterns);
        const std::vector<cv::Point> outline(square.begin(), square.end());
        if (!small.empty() || std::fabs(cv::contourArea(outline)) <= kLeastUsualArea)
            return small;
    }
    const AdaptiveDistances d = DistancesOf(grey, square, patterns);
    std::vector<SquareMatch> found = MatchesOfDistances(d, index);
    if (!found.empty() || patterns.empty())
        return found;
    const auto [r, slot] = Nearest(d);
    if (d[r][slot] < kEdgesFirstFrom && MeanSide(square) >= kLeastEdgeSide) {
        found = MatchOnEdgesFirst(grey, square, index, patterns);
        if (!found.empty()) {
            if (onEdgesFirst)
                *onEdgesFirst = true;
            return found;
        }
    }
    if (d[r][slot] >= kFitFrom)
        return found;
    Square fitted = square;
    if (FitCorners(grey, fitted, patterns[slot], r, d[r][slot]) >= kFitTo)
        return found;
    square = fitted;
    return MatchesOfDistances(DistancesOf(grey, square, patterns), index);
}

std::vector<std::vector<SquareMatch>> AdaptiveMatchSquares(const cv::Mat& grey, SquareList& squares,
                                                           size_t outlined)
{
    const AdaptivePatterns patterns = AdaptivePatternsOf(Markers());
    const int count = static_cast<int>(squares.size() / 4), first = static_cast<int>(std::min<size_t>(outlined, count));
    std::vector<std::vector<SquareMatch>> found(count);
    std::vector<char> onEdgesFirst(count, 0);
    const auto matchRange = [&](int from, int to, const std::vector<size_t>& skipInside) {
        cv::parallel_for_(cv::Range(from, to), [&](const cv::Range& range) {
            for (int n = range.start; n < range.end; ++n) {
                Square square = SquareAt(squares, n);
                if (std::none_of(skipInside.begin(), skipInside.end(),
                                 [&](size_t m) { return Inside(square, SquareAt(squares, m)); })) {
                    bool edgesFirst = false;
                    found[n] = AdaptiveMatch(grey, square, n, patterns, &edgesFirst);
                    onEdgesFirst[n] = edgesFirst;
                    if (!found[n].empty() && MeanSide(square) >= kLeastEdgeSide) {
                        if (const auto onEdges = CornersOnEdges(grey, square))
                            square = *onEdges;
                        else
                            found[n].clear();
                    }
                    std::copy(square.begin(), square.end(), squares.begin() + 4 * n);
                }
            }
        });
    };
    matchRange(0, first, {});
    std::vector<size_t> matched;
    for (int n = 0; n < first; ++n)
        if (!found[n].empty())
            matched.push_back(n);
    matchRange(first, count, matched);
    DropMatchesInsideMatches(squares, found);
    DropRepeatedMatches(squares, onEdgesFirst, found);
    return found;
}

}  // namespace ostrevim
