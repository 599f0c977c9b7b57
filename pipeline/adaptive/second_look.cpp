/*
 * Finds small squares with a narrower threshold window, drops those the list already covers,
 * matches the rest and appends what it gets to the caller's lists. Squares are flat runs of four
 * points, and entry n of a match list belongs to the nth square, so both lists must grow together.
 * SecondLookWork carries only buffers from one call to the next.
 */
#include "adaptive/second_look.h"

#include "adaptive/adaptive_match.h"
#include "adaptive/border_fields.h"
#include "adaptive/small_markers.h"
#include "markers/marker_set.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace ostrevim {
namespace {

// The square finder's bounds, as in the first look.
constexpr double kCornerCosine = 0.9;
constexpr double kApproxShare = 0.03;
constexpr double kLeastArea = 120.0;
// The outer edge of the largest small marker's border.
constexpr double kMostSide = kSmallSide * (1.0 + 2.0 * kBorderShare);

cv::Point2f Centre(const Square& square)
{
    cv::Point2f c(0, 0);
    for (const cv::Point& p : square)
        c += cv::Point2f(p) * 0.25f;
    return c;
}

bool Holds(const Square& square, cv::Point2f p)
{
    const std::vector<cv::Point> polygon(square.begin(), square.end());
    // Without distances the test gives 1 inside, 0 on the edge and -1 outside, so a centre lying
    // on the edge counts as held.
    return cv::pointPolygonTest(polygon, p, false) >= 0.0;
}

// A small square matched from its refined corners must show the same slot in
// the same turn nearest from its traced corners: where a glyph touches the
// border, a side's edge can be found on the glyph, skewing the field enough
// to turn a nearly symmetric glyph round.
void KeepMatchesTracedAlike(const cv::Mat& grey, const SquareList& squares,
                            std::vector<std::vector<SquareMatch>>& found)
{
    const AdaptivePatterns patterns = AdaptivePatternsOf(Markers());
    for (size_t n = 0; n < found.size(); ++n) {
        const Square square = SquareAt(squares, n);
        if (found[n].empty() || MeanSide(square) >= kSmallSide)
            continue;
        // Nearest counts patterns from 0 while a match's slot counts from 1, hence the + 1. A
        // single match that disagrees in slot or turn clears the square's whole list.
        const auto nearest = Nearest(DistancesOf(grey, square, patterns));
        const int rotation = nearest.first, slot = nearest.second + 1;
        if (std::any_of(found[n].begin(), found[n].end(),
                        [&](const SquareMatch& m) { return m.rotation != rotation || m.slot != slot; }))
            found[n].clear();
    }
}

}  // namespace

bool SquaresOverlap(const Square& a, const Square& b) { return Holds(a, Centre(b)) || Holds(b, Centre(a)); }

// An unmatched square blocks only the same quadrilateral, so a different one over the same spot
// still gets its chance; a matched square blocks whatever overlaps it. Candidates are not compared
// with one another, so two overlapping ones can both pass.
SquareList SquaresClearOfMatches(const SquareList& candidates, const SquareList& squares,
                                 const std::vector<std::vector<SquareMatch>>& found)
{
    SquareList fresh;
    for (size_t n = 0; n < candidates.size() / 4; ++n) {
        const Square square = SquareAt(candidates, n);
        bool clear = true;
        for (size_t m = 0; m < found.size() && clear; ++m)
            clear = !(found[m].empty() ? SameQuadrilateral(square, SquareAt(squares, m))
                                       : SquaresOverlap(square, SquareAt(squares, m)));
        if (clear)
            fresh.insert(fresh.end(), square.begin(), square.end());
    }
    return fresh;
}

void AppendLook(SquareList& squares, std::vector<std::vector<SquareMatch>>& found, const SquareList& fresh,
                std::vector<std::vector<SquareMatch>>& more)
{
    // Taken before the insert below, while it is still the place the first fresh square will get:
    // with 12 points, so 3 squares, in the list, a match of fresh square 0 is renumbered to 3. The
    // entries of `more` are changed in place, so appending them twice would shift them twice.
    const int known = static_cast<int>(squares.size() / 4);
    for (std::vector<SquareMatch>& matches : more)
        for (SquareMatch& m : matches)
            m.square += known;
    squares.insert(squares.end(), fresh.begin(), fresh.end());
    found.insert(found.end(), more.begin(), more.end());
}

SquareList SmallSquaresAtFineWindow(const cv::Mat& source, SecondLookWork& work)
{
    // The thresholding reads the source's pixels as single bytes, so other types are turned away
    // here.
    if (source.empty() || source.type() != CV_8UC1)
        return {};
    LocalThresholdOfSource(source, kSecondLookWindow, work.binary, work.threshold);
    const SquareList all = FindSquares(work.binary, kCornerCosine, kApproxShare, kLeastArea, work.outlines);
    SquareList small;
    for (size_t n = 0; n < all.size() / 4; ++n) {
        const Square square = SquareAt(all, n);
        if (MeanSide(square) < kMostSide)
            small.insert(small.end(), square.begin(), square.end());
    }
    return small;
}

void LookAgainForMissedMarkers(const cv::Mat& grey, SquareList& squares, std::vector<std::vector<SquareMatch>>& found,
                               SecondLookWork& work)
{
    // The source may refer to the work's own smoothed picture; that holds because the thresholding
    // after it writes only the binary picture and the bands' means.
    LookAgainForMissedMarkers(grey, ThresholdSource(grey, work.threshold.smoothed), squares, found, work);
}

void LookAgainForMissedMarkers(const cv::Mat& grey, const cv::Mat& thresholdSource, SquareList& squares,
                               std::vector<std::vector<SquareMatch>>& found, SecondLookWork& work)
{
    SquareList fresh = SquaresClearOfMatches(SmallSquaresAtFineWindow(thresholdSource, work), squares, found);
    if (fresh.empty())
        return;
    // Counted before AddFieldsInsideBorders is given the list, so that the matching is told how
    // many squares came from outlines.
    const size_t outlined = fresh.size() / 4;
    AddFieldsInsideBorders(fresh);
    std::vector<std::vector<SquareMatch>> more = AdaptiveMatchSquares(grey, fresh, outlined);
    // Has to run before AppendLook: `more` still lines up with `fresh` here, and matches cleared
    // now never reach the caller's list, though their squares do.
    KeepMatchesTracedAlike(grey, fresh, more);
    AppendLook(squares, found, fresh, more);
}

}  // namespace ostrevim
