#pragma once

#include "batch_run.h"
#include "square_finder.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// The stretched 200 x 200 patch (rotation 0) of every square of the frame, in list order.
std::vector<cv::Mat> SquarePatches(const cv::Mat& upright, const SquareList& squares);

// The colour square n is outlined in on the overview and framed in on the
// contact sheet; two colours alternate so that neighbours stand apart.
cv::Scalar OutlineColour(size_t n);

// The patches side by side, each framed in its outline colour and labelled
// with its square number and, when it already matches a loaded marker, that
// slot and distance; a legend below says what the frames and labels mean.
cv::Mat ContactSheet(const std::vector<cv::Mat>& patches);

// The frame with every square outlined and numbered at its Point 0.
cv::Mat SquaresOverview(const cv::Mat& upright, const SquareList& squares);

// --extract-patterns: writes DIR/square_N.png, DIR/contact_sheet.png and
// DIR/squares.png for frame args.frame (the first when not given) of
// args.input, after removing an earlier extraction's files from DIR. Refuses
// a DIR holding anything else. Returns the exit status.
int ExtractPatterns(const BatchArgs& args, BatchStreams& streams);

}  // namespace ostrevim
