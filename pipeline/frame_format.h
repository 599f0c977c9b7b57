#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// The pipeline works on 8-bit, 3-channel frames. Returns the frame itself when
// it already is one; otherwise a converted copy: grey is spread over three
// channels, a fourth channel is dropped, other channel counts keep their first
// channel, and deeper samples are scaled to 0..255 (16-bit by 1/257, floating
// point from 0..1). Channel order is never changed.
cv::Mat AsColourFrame(const cv::Mat& frame);

// The widest and highest frame the pipeline takes. The warps' source
// positions are 16-bit whole pixels, as OpenCV's are (its own warp refuses
// larger pictures): further in, they would saturate and read column or row
// 32767 instead.
constexpr int kMaxFrameSide = 32766;

// Whether frame is wider or higher than kMaxFrameSide; the pipeline does not
// process such a frame.
bool FrameTooLarge(const cv::Mat& frame);

}  // namespace ostrevim
