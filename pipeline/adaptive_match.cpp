/*
 * Finds which marker patterns a frame's squares show, and in which quarter turns. Each square is
 * flattened into its own patch, which has its light evened and its levels stretched before its
 * distance to the patterns is measured. The patterns are scaled once per call and only read by the
 * parallel workers. Outlined squares are matched first, because their results decide which of the
 * remaining squares are skipped.
 */
#include "adaptive_match.h"

#include "observed_resolution.h"
#include "patch_distance.h"
#include "patch_levels.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace ostrevim {
namespace {

double MeanSide(const Square& square)
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += cv::norm(square[(k + 1) % 4] - square[k]);
    return sum / 4.0;
}

bool Inside(const Square& inner, const Square& outer)
{
    const std::vector<cv::Point> polygon(outer.begin(), outer.end());
    // A corner on the outline tests as 0 and counts as inside, so squares sharing an edge or
    // corner points still qualify.
    return std::all_of(inner.begin(), inner.end(),
                       [&](cv::Point p) { return cv::pointPolygonTest(polygon, p, false) >= 0.0; });
}

}  // namespace

AdaptivePatterns AdaptivePatternsOf(const MarkerSet& set)
{
    AdaptivePatterns patterns;
    for (int i = 0; i < kSlotCount; ++i) {
        const cv::Mat& pattern = set.slots[i].pattern;
        // A slot that fails this test keeps an empty Mat, which the matching loops skip.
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
    // Top left, bottom left, bottom right, top right: with the corners in this order, a clockwise
    // turn of the patch brings the next point to the top left.
    const std::array<cv::Point2f, 4> target{cv::Point2f(low, low), cv::Point2f(low, high), cv::Point2f(high, high),
                                            cv::Point2f(high, low)};
    const std::array<cv::Point2f, 4> source = RotatedCorners(square, 0);
    cv::Mat patch;
    cv::warpPerspective(grey, patch, cv::getPerspectiveTransform(source.data(), target.data()),
                        cv::Size(kAdaptiveSize, kAdaptiveSize), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return patch;
}

std::vector<SquareMatch> AdaptiveMatch(const cv::Mat& grey, const Square& square, int index,
                                       const AdaptivePatterns& patterns)
{
    std::vector<SquareMatch> found;
    cv::Mat patch = FlattenSquare(grey, square);
    // Light is evened before the levels are taken, since a shadow would otherwise shift the dark
    // and light percentiles.
    EvenOutLight(patch);
    if (!NormaliseLevels(patch))
        return found;
    const double side = MeanSide(square);
    AdaptivePatterns seen;
    std::array<int64_t, kSlotCount> norms{};
    for (int i = 0; i < kSlotCount; ++i) {
        if (!patterns[i].empty()) {
            // The side is the same in all four turns, so each pattern is reduced and its norm
            // taken once, and only the patch is turned.
            seen[i] = ObservedResolution(patterns[i], side);
            norms[i] = SquaredNorm(seen[i]);
        }
    }
    // Rotation r puts the square's Point r at the patch's top left: the
    // rotation-0 patch turned clockwise r times.
    cv::Mat turned = patch;
    for (int r = 0; r < 4; ++r) {
        // Turns add up from one pass to the next, and patch may share these pixels, so it no
        // longer stands for rotation 0 afterwards.
        if (r > 0)
            cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
        double best = 200.0;
        int slot = 0;
        for (int i = 0; i < kSlotCount; ++i) {
            if (seen[i].empty())
                continue;
            const double d = RelativeDistance(turned, seen[i], norms[i]);
            if (d < best) {
                best = d;
                slot = i + 1;
            }
        }
        if (best < kMatchLimit)
            found.push_back({index, r, slot, best});
    }
    return found;
}

std::vector<std::vector<SquareMatch>> AdaptiveMatchSquares(const cv::Mat& grey, const SquareList& squares,
                                                           size_t outlined)
{
    const AdaptivePatterns patterns = AdaptivePatternsOf(Markers());
    const int count = static_cast<int>(squares.size() / 4), first = static_cast<int>(std::min<size_t>(outlined, count));
    // Sized before the parallel work starts: each worker writes only the entries of its own
    // squares, so no lock is needed.
    std::vector<std::vector<SquareMatch>> found(count);
    const auto matchRange = [&](int from, int to, const std::vector<size_t>& skipInside) {
        cv::parallel_for_(cv::Range(from, to), [&](const cv::Range& range) {
            for (int n = range.start; n < range.end; ++n) {
                const Square square = SquareAt(squares, n);
                if (std::none_of(skipInside.begin(), skipInside.end(),
                                 [&](size_t m) { return Inside(square, SquareAt(squares, m)); }))
                    found[n] = AdaptiveMatch(grey, square, n, patterns);
            }
        });
    };
    matchRange(0, first, {});
    std::vector<size_t> matched;
    for (int n = 0; n < first; ++n)
        if (!found[n].empty())
            matched.push_back(n);
    // Must follow the first pass, as matched is complete only then; when outlined covers the whole
    // list this range is empty.
    matchRange(first, count, matched);
    return found;
}

}  // namespace ostrevim
