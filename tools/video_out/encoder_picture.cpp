#include "encoder_picture.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {

bool OpenPictureConversion(cv::Size size, AVPixelFormat format, PictureConversion& c)
{
    ClosePictureConversion(c);
    // FFV1's BGR0 is the picture with a fourth byte, which it does not code.
    if (format == AV_PIX_FMT_BGR0)
        return true;
    // To 4:2:0 swscale's three-byte path rounds more coarsely than its
    // four-byte one, the one ffmpeg takes from a BGR0 file: 2 % more bytes
    // in H.264 at a lower PSNR. Full-range 4:2:0 comes out the same from both.
    c.widen = format == AV_PIX_FMT_YUV420P;
    c.scale = sws_getContext(size.width, size.height, c.widen ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24, size.width,
                             size.height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    return c.scale != nullptr;
}

void ClosePictureConversion(PictureConversion& c)
{
    sws_freeContext(c.scale);
    c = PictureConversion();
}

void ConvertPicture(PictureConversion& c, const cv::Mat& bgr, AVFrame* picture)
{
    CV_Assert(bgr.type() == CV_8UC3);
    if (!c.scale) {
        cv::Mat into(bgr.size(), CV_8UC4, picture->data[0], picture->linesize[0]);
        cv::cvtColor(bgr, into, cv::COLOR_BGR2BGRA);
        return;
    }
    const cv::Mat* source = &bgr;
    if (c.widen) {
        cv::cvtColor(bgr, c.widened, cv::COLOR_BGR2BGRA);
        source = &c.widened;
    }
    const uint8_t* planes[1] = {source->data};
    const int stride[1] = {static_cast<int>(source->step[0])};
    sws_scale(c.scale, planes, stride, 0, source->rows, picture->data, picture->linesize);
}

}  // namespace ostrevim
