/*
 * Gives fields that matched nothing a further try by drawing them in towards their centre and
 * looking for printed edges there. LookWithinSmearedBorders is the entry: it gathers candidates
 * with FieldsWithinSmearedBorders, matches each one, thins out overlapping matches and appends the
 * rest. Throughout, a square list holds four corners per square, and entry n of a match list
 * belongs to square n of its square list, so the two must grow together.
 */
#include "adaptive/smeared_borders.h"

#include "adaptive/adaptive_match.h"
#include "adaptive/border_fields.h"
#include "adaptive/second_look.h"
#include "adaptive/sides_on_edges.h"
#include "markers/marker_set.h"

namespace ostrevim {
namespace {

constexpr double kMostMoved = 3.0;  // px

// Scales each corner's offset from the mean of the four corners, then rounds to whole pixels: with
// the centre at x = 50 and share 0.85, a corner at x = 30 goes to 33.
Square DrawnIn(const Square& square, double share)
{
    cv::Point2d centre(0, 0);
    for (const cv::Point& p : square)
        centre += cv::Point2d(p) * 0.25;
    Square in;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d p = centre + (cv::Point2d(square[k]) - centre) * share;
        in[k] = cv::Point(cvRound(p.x), cvRound(p.y));
    }
    return in;
}

bool Listed(const SquareList& list, const Square& square)
{
    for (size_t n = 0; n < list.size() / 4; ++n)
        if (SameQuadrilateral(square, SquareAt(list, n)))
            return true;
    return false;
}

// Stricter than Listed: the corners must be equal one by one and in the same order, so
// near-duplicates from the two shares both stay in and are left for KeepNearestOfOverlapping.
bool Held(const SquareList& list, const Square& square)
{
    for (size_t n = 0; n < list.size() / 4; ++n)
        if (SquareAt(list, n) == square)
            return true;
    return false;
}

// The square's matches as the first look's (AdaptiveMatch, then its sides on
// printed edges), kept only where matching left its corners near where the
// edges met; the square stays there. Matching moves a smeared field's
// corners along the smear, off the print, and where it moves them far the
// edges were found on something else.
std::vector<SquareMatch> MatchWhereEdgesMeet(const cv::Mat& grey, const Square& onEdges, int index,
                                             const AdaptivePatterns& patterns)
{
    // A working copy, so that onEdges stays as the reference for the distance check below.
    Square square = onEdges;
    std::vector<SquareMatch> found = AdaptiveMatch(grey, square, index, patterns);
    if (found.empty())
        return found;
    if (MeanSide(square) >= kLeastEdgeSide) {
        const auto refined = CornersOnEdges(grey, square);
        if (!refined)
            return {};
        square = *refined;
    }
    // One corner too far is enough to drop every match: a shift of (3, 0) still passes, (3, 1) at
    // about 3.16 px does not.
    for (int k = 0; k < 4; ++k)
        if (cv::norm(square[k] - onEdges[k]) > kMostMoved)
            return {};
    return found;
}

// One match where overlapping squares matched: the nearest, the lower square
// on ties.
void KeepNearestOfOverlapping(const SquareList& squares, std::vector<std::vector<SquareMatch>>& found)
{
    // Distances are taken before anything is cleared, so a square that has already lost still
    // clears farther ones it overlaps, and the outcome does not hang on the order of the loop.
    std::vector<double> best(found.size());
    for (size_t n = 0; n < found.size(); ++n)
        best[n] = NearestDistance(found[n]);
    for (size_t n = 0; n < found.size(); ++n)
        for (size_t m = 0; m < found.size() && !found[n].empty(); ++m)
            if (m != n && best[m] <= best[n] && (best[m] < best[n] || m < n) &&
                SquaresOverlap(SquareAt(squares, n), SquareAt(squares, m)))
                found[n].clear();
}

}  // namespace

SquareList FieldsWithinSmearedBorders(const cv::Mat& grey, const SquareList& squares,
                                      const std::vector<std::vector<SquareMatch>>& found, size_t outlined)
{
    SquareList unmatched;
    for (size_t n = outlined; n < found.size(); ++n) {
        const Square field = SquareAt(squares, n);
        const double side = MeanSide(field);
        if (found[n].empty() && side >= kLeastSmearedSide && side <= kMostSmearedSide)
            unmatched.insert(unmatched.end(), field.begin(), field.end());
    }
    // Clear of the matched squares; an unmatched field is a candidate itself.
    std::vector<std::vector<SquareMatch>> matchedOnly;
    // Filled in step with matchedOnly, and from square 0 rather than from `outlined`, so that
    // matches of both kinds of square keep candidates away.
    SquareList matched;
    for (size_t n = 0; n < found.size(); ++n)
        if (!found[n].empty()) {
            const Square square = SquareAt(squares, n);
            matched.insert(matched.end(), square.begin(), square.end());
            matchedOnly.push_back(found[n]);
        }
    const SquareList clear = SquaresClearOfMatches(unmatched, matched, matchedOnly);
    SquareList within;
    // Both shares are tried even when the first finds edges; a share whose sides meet no edges
    // adds nothing.
    for (size_t n = 0; n < clear.size() / 4; ++n)
        for (double share : kSmearedShrinks)
            if (const auto onEdges = CornersOnEdges(grey, DrawnIn(SquareAt(clear, n), share)))
                if (!Held(within, *onEdges) && !Listed(squares, *onEdges))
                    within.insert(within.end(), onEdges->begin(), onEdges->end());
    return within;
}

void LookWithinSmearedBorders(const cv::Mat& grey, SquareList& squares, std::vector<std::vector<SquareMatch>>& found,
                              size_t outlined)
{
    SquareList within = FieldsWithinSmearedBorders(grey, squares, found, outlined);
    if (within.empty())
        return;
    const AdaptivePatterns patterns = AdaptivePatternsOf(Markers());
    std::vector<std::vector<SquareMatch>> more(within.size() / 4);
    // The index passed on is the square's number in `within`, not in `squares`.
    for (size_t n = 0; n < more.size(); ++n)
        more[n] = MatchWhereEdgesMeet(grey, SquareAt(within, n), static_cast<int>(n), patterns);
    KeepNearestOfOverlapping(within, more);
    AppendLook(squares, found, within, more);
}

}  // namespace ostrevim
