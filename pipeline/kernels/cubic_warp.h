#pragma once

// Reproduces bit for bit OpenCV 4.6's cv::warpPerspective with INTER_CUBIC
// and BORDER_TRANSPARENT on 8-bit colour pictures (its 15-bit bicubic table,
// its roundings and saturations, the reflected neighbours at the edge), and
// for the patches cv::cvtColor(COLOR_RGB2GRAY) after it, without the colour
// patch in between. The one deliberate difference, the map's horizon, is
// noted at WarpCubicInto.
// Tied to them by tests/equivalence_test.cpp and tests/tie_frames_test.cpp,
// which CTest runs at every vector level (names ending _avx512, _avx2, _sse2,
// _plain; see kernels/cpu_features.h).

#include <opencv2/core.hpp>

namespace ostrevim {

// cvtColor(warpPerspective(colour, matrix, INTER_CUBIC, BORDER_TRANSPARENT),
// COLOR_RGB2GRAY) for 8-bit colour pictures, pixel for pixel: the same sample
// positions, the same 15-bit weights and roundings, without the colour patch.
// patch must be allocated (8-bit grey, the size of the warp's target); pixels
// whose source lies outside colour are left as they are.
void WarpCubicToGrey(const cv::Mat& colour, const cv::Mat& matrix, cv::Mat& patch);

// The same for count taps (whole-pixel positions and remap steps, see
// RowTaps): out[i] is the grey of the warped colour at tap i, or left as it is
// when the tap's source lies outside colour.
void CubicGreyAt(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count, uchar* out);

// CubicGreyAt without the vector instructions it may use: the same values.
void CubicGreyAtPlain(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count,
                      uchar* out);

// The colour of the warp at count taps, three bytes each in out, or left as
// they are when the tap's source lies outside colour.
void CubicColourAt(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count, uchar* out);
void CubicColourAtPlain(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count,
                        uchar* out);

// warpPerspective(colour, target, matrix, target.size(), INTER_CUBIC,
// BORDER_TRANSPARENT) within region of target only, pixel for pixel: the
// positions are the whole-target warp's own (targetToSource is
// PatchToSource(matrix)). 8-bit colour pictures. One deliberate difference:
// pixels on the map's horizon (RowHorizon), which the warp paints with the
// source's pixel (0, 0), are left as they are.
void WarpCubicInto(const cv::Mat& colour, const cv::Matx33d& targetToSource, cv::Mat& target, cv::Rect region);

// A see-through replacement over the frame, channel by channel:
// min(255, P + (F (255 - A) + 127) / 255), integer division, where F is the
// frame's value and P and A the warps (as WarpCubicInto, 0 where the source
// lies outside the picture) of the premultiplied colour and of the coverage
// (the alpha in every channel). Where A is 0 the frame stays as it was, where
// it is 255 the paint is the opaque one.
uchar BlendOver(uchar frame, uchar premultiplied, uchar coverage);
void BlendCubicInto(const cv::Mat& premultiplied, const cv::Mat& coverage, const cv::Matx33d& targetToSource,
                    cv::Mat& target, cv::Rect region);

}  // namespace ostrevim
