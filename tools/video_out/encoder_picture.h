#pragma once

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace ostrevim {

// How a BGR picture becomes the encoder's: swscale, bicubic as ffmpeg
// converts, from the four-byte BGR0 where that is the finer path.
struct PictureConversion {
    SwsContext* scale = nullptr;  // null when widening to BGR0 is all
    bool widen = false;           // BGR to BGR0 before swscale
    cv::Mat widened;              // BGR0, kept for the run
};

// Prepares the conversion to `format` at this size; false when swscale has none.
bool OpenPictureConversion(cv::Size size, AVPixelFormat format, PictureConversion& conversion);
void ClosePictureConversion(PictureConversion& conversion);

// Converts an 8-bit BGR picture of the opened size into picture, allocated
// in the opened format.
void ConvertPicture(PictureConversion& conversion, const cv::Mat& bgr, AVFrame* picture);

}  // namespace ostrevim
