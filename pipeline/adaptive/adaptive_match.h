#pragma once

#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <array>
#include <utility>
#include <vector>

namespace ostrevim {

// Squares are compared on a grid of this many pixels a side: fine enough for
// 4 x 4-cell glyphs, coarse enough to warp every square cheaply.
constexpr int kAdaptiveSize = 40;

// The mean length of the square's four sides.
double MeanSide(const Square& square);

// The least distance of the matches; 1e9 where there are none.
double NearestDistance(const std::vector<SquareMatch>& matches);

// The usable patterns brought down to kAdaptiveSize (empty where a slot has none).
using AdaptivePatterns = std::vector<cv::Mat>;
AdaptivePatterns AdaptivePatternsOf(const MarkerSet& set);

// The square flattened from the grey frame into a kAdaptiveSize patch in
// rotation 0, pixel centres mapped so that a quarter turn of the patch is
// exactly the next rotation.
cv::Mat FlattenSquare(const cv::Mat& grey, const Square& square);

// The flattened square with its light evened out (EvenOutLight) and
// normalised to its own levels (NormaliseLevels); empty when too flat to judge.
cv::Mat LevelledPatch(const cv::Mat& grey, const Square& square);

// The square's distance to every slot's pattern in every rotation,
// [rotation][slot - 1]: the levelled patch turned clockwise r times against
// the pattern at the square's observed resolution, by relative L2 distance.
// When no distance is below kMatchLimit but one is below 0.45, also against
// the pattern at half that resolution (a square smeared by motion), the
// nearer counting. Far above any limit where the patch is too flat or the
// slot has no pattern.
using AdaptiveDistances = std::array<std::vector<double>, 4>;
AdaptiveDistances DistancesOf(const cv::Mat& grey, const Square& square, const AdaptivePatterns& patterns);

// The same for a levelled patch of a square `side` pixels across.
AdaptiveDistances PatchDistances(const cv::Mat& patch, double side, const AdaptivePatterns& patterns);

// The rotation and slot - 1 of the nearest distance, the lowest on ties.
std::pair<int, int> Nearest(const AdaptiveDistances& d);

// The matches of the distances: in every rotation the nearest slot below
// kMatchLimit, ties to the lower slot.
std::vector<SquareMatch> MatchesOfDistances(const AdaptiveDistances& d, int index);

// Every rotation in which square number `index` shows a marker, in rotation
// order: the nearest slot of DistancesOf below kMatchLimit, ties to the lower
// slot. A square that matches nothing but comes within kEdgesFirstFrom of a
// pattern is matched again from the corners where its printed edges meet
// (MatchOnEdgesFirst; *onEdgesFirst set when that matched, if given). Failing
// that, within 0.34 of a pattern its corners are moved a pixel at a time
// towards that pattern in that rotation; if that brings it below 0.25, the
// square takes the moved corners and is matched again.
std::vector<SquareMatch> AdaptiveMatch(const cv::Mat& grey, Square& square, int index,
                                       const AdaptivePatterns& patterns, bool* onEdgesFirst = nullptr);

// A matched square lying inside another matched square of more than
// 1 / kInnerShare times its area is part of that field (its glyph, or its
// margin traced as a field of its own): its matches are dropped.
constexpr double kInnerShare = 0.9;
void DropMatchesInsideMatches(const SquareList& squares, std::vector<std::vector<SquareMatch>>& found);

// A square matched on its edges first (MatchOnEdgesFirst) that is then the
// same quadrilateral as another matched square (SameQuadrilateral) is that
// marker found again, its outline brought onto the same printed edges: its
// matches are dropped (of two such, the farther one's, the later on ties).
void DropRepeatedMatches(const SquareList& squares, const std::vector<char>& onEdgesFirst,
                         std::vector<std::vector<SquareMatch>>& found);

// AdaptiveMatch for every square of the list (in parallel), by square, moved
// corners written back into the list. A matched square of a mean side of
// kLeastEdgeSide or more keeps its match only where its sides lie on printed
// edges, and takes the corners where those edges meet (CornersOnEdges);
// last, matches inside other matches and repeated ones are dropped
// (DropMatchesInsideMatches, DropRepeatedMatches). The
// squares from number `outlined` on are fields worked out from others
// (AddFieldsInsideBorders); one lying wholly inside a square already matched
// is the inner part of a recognised field and is not looked at.
std::vector<std::vector<SquareMatch>> AdaptiveMatchSquares(const cv::Mat& grey, SquareList& squares,
                                                           size_t outlined);

}  // namespace ostrevim
