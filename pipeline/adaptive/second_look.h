#pragma once

#include "adaptive/local_threshold.h"
#include "marker_matcher.h"
#include "square_finder.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// The second binarisation's window, in pixels whatever the frame's size: a
// small marker's white margin is a few pixels wide, and against a dark
// backdrop the usual window's mean runs over it, joining border and backdrop.
constexpr int kSecondLookWindow = 7;

// The second binarisation, its bands and outlines, kept so that the next frame of the
// same size reuses their memory.
struct SecondLookWork {
    cv::Mat binary;
    LocalThresholdWork threshold;
    Outlines outlines;
};

// Whether either square holds the other's centre.
bool SquaresOverlap(const Square& a, const Square& b);

// The candidates new to the list: not an unmatched square of it, and clear
// of its matched ones (SquaresOverlap).
SquareList SquaresClearOfMatches(const SquareList& candidates, const SquareList& squares,
                                 const std::vector<std::vector<SquareMatch>>& found);

// Another look's squares and their matches appended to the list, the
// matches renumbered to the squares' places in it.
void AppendLook(SquareList& squares, std::vector<std::vector<SquareMatch>>& found, const SquareList& fresh,
                std::vector<std::vector<SquareMatch>>& more);

// The squares of a grey picture binarised as LocalThreshold does but
// against the mean of a kSecondLookWindow window, no larger than a small
// marker's border; `source` is the grey picture's ThresholdSource.
SquareList SmallSquaresAtFineWindow(const cv::Mat& source, SecondLookWork& work);

// A second look where the first found no marker: the squares of
// SmallSquaresAtFineWindow that are new to the list and clear of every
// matched square, with the fields inside them, are matched as the first
// squares were (AdaptiveMatchSquares) and appended to the list, their matches
// to `found`. A small one keeps its match only where its traced corners,
// unrefined, show the same slot in the same turn nearest. The first look's
// squares and matches stay as they are.
void LookAgainForMissedMarkers(const cv::Mat& grey, SquareList& squares, std::vector<std::vector<SquareMatch>>& found,
                               SecondLookWork& work);

// The same with the grey picture's ThresholdSource worked out already (the
// first look's), so that the frame is smoothed once.
void LookAgainForMissedMarkers(const cv::Mat& grey, const cv::Mat& thresholdSource, SquareList& squares,
                               std::vector<std::vector<SquareMatch>>& found, SecondLookWork& work);

}  // namespace ostrevim
