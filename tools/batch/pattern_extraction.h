#pragma once

#include "batch_run.h"
#include "marker_matcher.h"
#include "square_finder.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace ostrevim {

// The stretched 200 x 200 patch (rotation 0) of every square of the frame, in list order.
std::vector<cv::Mat> SquarePatches(const cv::Mat& upright, const SquareList& squares);

// The colour square n is outlined in on the overview and framed in on the
// contact sheet; two colours alternate so that neighbours stand apart.
cv::Scalar OutlineColour(size_t n);

// The label of each of count squares: its number and, when the frame's
// matches name it, the slot, rotation and distance of its nearest match
// ("3 = slot 2 r1 (0.12)"): a turned marker is labelled too.
std::vector<std::string> PatchLabels(size_t count, const std::vector<SquareMatch>& matches);

// The patches side by side, each framed in its outline colour and labelled;
// a legend below says what the frames and labels mean.
cv::Mat ContactSheet(const std::vector<cv::Mat>& patches, const std::vector<std::string>& labels);

// The frame with every square outlined and numbered at its Point 0.
cv::Mat SquaresOverview(const cv::Mat& upright, const SquareList& squares);

// --extract-patterns: writes DIR/square_N.png, DIR/contact_sheet.png and
// DIR/squares.png for frame args.frame (the first when not given) of
// args.input, after removing an earlier extraction's files from DIR. Refuses
// a DIR holding anything else. Returns the exit status.
int ExtractPatterns(const BatchArgs& args, BatchStreams& streams);

}  // namespace ostrevim
