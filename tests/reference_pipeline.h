#pragma once

// The straightforward pipeline, kept as the reference the optimised library is
// checked against: every square warped in colour four times, every paint
// warped over the whole frame, every outline approximated.

#include "result_composition.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim::reference {

SquareList FindSquares(const cv::Mat& binary);
cv::Mat RectifySquare(const cv::Mat& upright, const Square& square, int r);
void StretchPatch(cv::Mat& patch);
int MatchPattern(const cv::Mat& patch, double limit, double* distance = nullptr);
cv::Mat ComposeResult(const cv::Mat& upright, const SquareList& squares, std::vector<SquareMatch>* matches = nullptr);
void PasteReplacement(int slot, cv::Mat& result, const Square& square, int r);

}  // namespace ostrevim::reference
