/*
 * Makes test videos, counts the frames that decode from them and damages them in place; the
 * functions share only the file at the path.
 */
#include "test_video.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <fstream>

namespace ostrevim {

bool WriteTestVideo(const std::string& path, int frameCount, int width, int height)
{
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(width, height));
    if (!writer.isOpened())
        return false;
    const int side = std::min(width, height) / 2;
    for (int i = 0; i < frameCount; ++i) {
        cv::Mat frame(height, width, CV_8UC3, cv::Scalar(40, 40, 40));
        // The offset cycles from -4 to 3: at 160 x 120, side is 60 and left runs from 46 to 53.
        const int left = (width - side) / 2 + (i % 8) - 4;
        cv::rectangle(frame, cv::Rect(left, (height - side) / 2, side, side), cv::Scalar(230, 230, 230), cv::FILLED);
        writer.write(frame);
    }
    return true;
}

long CountFrames(const std::string& path)
{
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    long n = 0;
    for (cv::Mat frame; capture.read(frame);)
        ++n;
    return n;
}

void BreakInTheMiddle(const std::string& path)
{
    const auto size = std::filesystem::file_size(path);
    // Without in, out alone would empty the file first.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size * 2 / 5));
    // Of 1000 bytes, 400 to 599 are replaced and the length stays.
    const std::string junk(size / 5, '\x5A');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

}  // namespace ostrevim
