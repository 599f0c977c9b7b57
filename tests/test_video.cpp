#include "test_video.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace ostrevim {

bool WriteTestVideo(const std::string& path, int frameCount, int width, int height)
{
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(width, height));
    if (!writer.isOpened())
        return false;
    const int side = std::min(width, height) / 2;
    for (int i = 0; i < frameCount; ++i) {
        cv::Mat frame(height, width, CV_8UC3, cv::Scalar(40, 40, 40));
        const int left = (width - side) / 2 + (i % 8) - 4;
        cv::rectangle(frame, cv::Rect(left, (height - side) / 2, side, side), cv::Scalar(230, 230, 230), cv::FILLED);
        writer.write(frame);
    }
    return true;
}

}  // namespace ostrevim
