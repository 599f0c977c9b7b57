#pragma once

#include "adaptive/second_look.h"
#include "marker_matcher.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <climits>

#include <vector>

namespace ostrevim {

// A copy of the upright frame with every recognised square covered by its
// marker's replacement, in the rotation it was recognised in. Every square is
// tried in all four rotations and every match paints, in list order. The
// matches are appended to *matches, in painting order, when asked for.
// Squares are matched in parallel and painted in list order afterwards.
cv::Mat ComposeResult(const cv::Mat& upright, const SquareList& squares, std::vector<SquareMatch>* matches = nullptr);

// ComposeResult into result, reusing its memory when it has the upright's size and type.
void ComposeResult(const cv::Mat& upright, const SquareList& squares, cv::Mat& result,
                   std::vector<SquareMatch>* matches = nullptr);

// The adaptive mode's composition: the fields inside the squares are added
// to the list (AddFieldsInsideBorders), then the squares are matched by
// AdaptiveMatchSquares on the grey picture (which may move a square's
// corners in the list), markers looked for again where none was found
// (LookAgainForMissedMarkers), and painted as above.
cv::Mat ComposeAdaptiveResult(const cv::Mat& upright, const cv::Mat& grey, SquareList& squares,
                              std::vector<SquareMatch>* matches = nullptr);
void ComposeAdaptiveResult(const cv::Mat& upright, const cv::Mat& grey, SquareList& squares, cv::Mat& result,
                           std::vector<SquareMatch>* matches = nullptr);

// The matches ComposeResult and ComposeAdaptiveResult find, in painting
// order, without painting (the steady mode paints them where it decides).
std::vector<SquareMatch> MatchesOf(const cv::Mat& upright, const SquareList& squares);
std::vector<SquareMatch> AdaptiveMatchesOf(const cv::Mat& grey, SquareList& squares);
// The same, the second look's binarisation in the work's memory.
std::vector<SquareMatch> AdaptiveMatchesOf(const cv::Mat& grey, SquareList& squares, SecondLookWork& work);
// The same with the grey picture's ThresholdSource, the first look's, taken up
// by the second look instead of being worked out again.
std::vector<SquareMatch> AdaptiveMatchesOf(const cv::Mat& grey, const cv::Mat& thresholdSource, SquareList& squares,
                                           SecondLookWork& work);

// A copy of the upright frame with the matches' replacements painted over
// their squares, in list order: what ComposeResult paints for those matches.
void PaintMatches(const cv::Mat& upright, const SquareList& squares, const std::vector<SquareMatch>& matches,
                  cv::Mat& result);

// Warps the slot's replacement into the square of result, its corner (0,0) on
// the square's Point r. A slot without a usable replacement paints nothing.
// Only the part of result the warp can reach is worked on, and of that only
// what lies within `within`.
void PasteReplacement(int slot, cv::Mat& result, const Square& square, int r,
                      cv::Rect within = cv::Rect(0, 0, INT_MAX, INT_MAX));

// The same onto any four points, in pairing order (corner k of the
// replacement's rectangle on corners[k]).
void PasteReplacement(int slot, cv::Mat& result, const std::array<cv::Point2f, 4>& corners,
                      cv::Rect within = cv::Rect(0, 0, INT_MAX, INT_MAX));

}  // namespace ostrevim
