#include "result_composition.h"

#include "adaptive/adaptive_match.h"
#include "adaptive/border_fields.h"
#include "adaptive/second_look.h"
#include "adaptive/smeared_borders.h"
#include "kernels/cubic_warp.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "kernels/warp_positions.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

// Per square, its matches in rotation order. Squares are independent, so they
// are matched in parallel; each writes only its own entry.
std::vector<std::vector<SquareMatch>> MatchSquares(const cv::Mat& upright, const SquareList& squares)
{
    const PatternTable patterns = UsablePatterns(Markers());
    std::vector<std::vector<SquareMatch>> found(squares.size() / 4);
    cv::parallel_for_(cv::Range(0, static_cast<int>(found.size())), [&](const cv::Range& range) {
        for (int n = range.start; n < range.end; ++n)
            found[n] = MatchSquare(upright, SquareAt(squares, n), n, patterns);
    });
    return found;
}

// The part of a frame the warp of a source picture can write into: the image
// of the source rectangle grown by a pixel (the interpolation reaches that
// far), rounded outwards and clipped to the frame. The whole frame when the
// mapping passes the horizon there.
cv::Rect ReachOfWarp(const cv::Mat& matrix, cv::Size source, cv::Size frame)
{
    const cv::Rect whole(cv::Point(0, 0), frame);
    const cv::Matx33d m(matrix);
    const double xs[2] = {-1.0, source.width + 1.0}, ys[2] = {-1.0, source.height + 1.0};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (double x : xs) {
        for (double y : ys) {
            const cv::Vec3d p = m * cv::Vec3d(x, y, 1.0);
            if (!(p[2] > 0.0))
                return whole;
            left = std::min(left, p[0] / p[2]);
            right = std::max(right, p[0] / p[2]);
            top = std::min(top, p[1] / p[2]);
            bottom = std::max(bottom, p[1] / p[2]);
        }
    }
    if (left > frame.width || top > frame.height || right < 0.0 || bottom < 0.0)
        return {};
    const int x0 = static_cast<int>(std::floor(std::max(left, 0.0))) - 1;
    const int y0 = static_cast<int>(std::floor(std::max(top, 0.0))) - 1;
    const int x1 = static_cast<int>(std::ceil(std::min(right, static_cast<double>(frame.width)))) + 2;
    const int y1 = static_cast<int>(std::ceil(std::min(bottom, static_cast<double>(frame.height)))) + 2;
    return cv::Rect(cv::Point(x0, y0), cv::Point(x1, y1)) & whole;
}

std::vector<SquareMatch> InPaintingOrder(const std::vector<std::vector<SquareMatch>>& found)
{
    std::vector<SquareMatch> inOrder;
    for (const auto& squareMatches : found)
        inOrder.insert(inOrder.end(), squareMatches.begin(), squareMatches.end());
    return inOrder;
}

// Always matched against the upright frame, so earlier paint never
// influences a later match; painted in list order, rotation by rotation.
void PaintInOrder(const cv::Mat& upright, const SquareList& squares, const std::vector<std::vector<SquareMatch>>& found,
                  cv::Mat& result, std::vector<SquareMatch>* matches)
{
    const std::vector<SquareMatch> inOrder = InPaintingOrder(found);
    PaintMatches(upright, squares, inOrder, result);
    if (matches)
        matches->insert(matches->end(), inOrder.begin(), inOrder.end());
}

// The adaptive mode's matches, square by square, every look in order: the
// outlined squares and the fields inside their borders, the fields within
// smeared borders, and the second look for small markers.
std::vector<std::vector<SquareMatch>> AdaptiveMatchesBySquare(const cv::Mat& grey, const cv::Mat& thresholdSource,
                                                              SquareList& squares, SecondLookWork& work)
{
    const size_t outlined = squares.size() / 4;
    AddFieldsInsideBorders(squares);
    std::vector<std::vector<SquareMatch>> found = AdaptiveMatchSquares(grey, squares, outlined);
    LookWithinSmearedBorders(grey, squares, found, outlined);
    LookAgainForMissedMarkers(grey, thresholdSource, squares, found, work);
    return found;
}

}  // namespace

cv::Mat ComposeResult(const cv::Mat& upright, const SquareList& squares, std::vector<SquareMatch>* matches)
{
    cv::Mat result;
    ComposeResult(upright, squares, result, matches);
    return result;
}

void ComposeResult(const cv::Mat& upright, const SquareList& squares, cv::Mat& result,
                   std::vector<SquareMatch>* matches)
{
    PaintInOrder(upright, squares, MatchSquares(upright, squares), result, matches);
}

cv::Mat ComposeAdaptiveResult(const cv::Mat& upright, const cv::Mat& grey, SquareList& squares,
                              std::vector<SquareMatch>* matches)
{
    cv::Mat result;
    ComposeAdaptiveResult(upright, grey, squares, result, matches);
    return result;
}

void ComposeAdaptiveResult(const cv::Mat& upright, const cv::Mat& grey, SquareList& squares, cv::Mat& result,
                           std::vector<SquareMatch>* matches)
{
    SecondLookWork work;
    PaintInOrder(upright, squares,
                 AdaptiveMatchesBySquare(grey, ThresholdSource(grey, work.threshold.smoothed), squares, work), result,
                 matches);
}

std::vector<SquareMatch> MatchesOf(const cv::Mat& upright, const SquareList& squares)
{
    return InPaintingOrder(MatchSquares(upright, squares));
}

std::vector<SquareMatch> AdaptiveMatchesOf(const cv::Mat& grey, SquareList& squares)
{
    SecondLookWork work;
    return AdaptiveMatchesOf(grey, squares, work);
}

std::vector<SquareMatch> AdaptiveMatchesOf(const cv::Mat& grey, SquareList& squares, SecondLookWork& work)
{
    return AdaptiveMatchesOf(grey, ThresholdSource(grey, work.threshold.smoothed), squares, work);
}

std::vector<SquareMatch> AdaptiveMatchesOf(const cv::Mat& grey, const cv::Mat& thresholdSource, SquareList& squares,
                                           SecondLookWork& work)
{
    return InPaintingOrder(AdaptiveMatchesBySquare(grey, thresholdSource, squares, work));
}

// Bands of rows are painted in parallel: each pixel is still painted by one
// thread, every paint over it in list order.
void PaintMatches(const cv::Mat& upright, const SquareList& squares, const std::vector<SquareMatch>& matches,
                  cv::Mat& result)
{
    upright.copyTo(result);
    if (matches.empty())
        return;
    cv::parallel_for_(
        cv::Range(0, result.rows),
        [&](const cv::Range& rows) {
            const cv::Rect band(0, rows.start, result.cols, rows.end - rows.start);
            for (const SquareMatch& m : matches)
                PasteReplacement(m.slot, result, SquareAt(squares, m.square), m.rotation, band);
        },
        cv::getNumThreads());
}

void PasteReplacement(int slot, cv::Mat& result, const Square& square, int r, cv::Rect within)
{
    PasteReplacement(slot, result, RotatedCorners(square, r), within);
}

void PasteReplacement(int slot, cv::Mat& result, const std::array<cv::Point2f, 4>& corners, cv::Rect within)
{
    if (slot < 1 || slot > Markers().SlotCount())
        return;
    const MarkerSlot& marker = Markers().slots[slot - 1];
    const cv::Mat& replacement = marker.replacement;
    if (replacement.empty() || replacement.type() != result.type())
        return;
    const cv::Mat matrix = PerspectiveFloat(RectangleCorners(replacement.cols, replacement.rows), corners);
    const cv::Rect region = ReachOfWarp(matrix, replacement.size(), result.size()) & within;
    if (region.empty())
        return;
    // The whole-frame warp's own positions for the region, so that the pixels
    // are the very ones it paints; transparent: outside the replacement the
    // frame stays.
    if (marker.coverage.empty())
        WarpCubicInto(replacement, PatchToSource(matrix), result, region);
    else
        BlendCubicInto(replacement, marker.coverage, PatchToSource(matrix), result, region);
}

}  // namespace ostrevim
