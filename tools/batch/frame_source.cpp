/*
 * Opens a path as one image, a numbered sequence or a video and then hands out its frames one at a
 * time. OpenFrameSource picks the opener from the path alone, and the opener fills either
 * source.image or source.capture, which ReadFrame later drains according to source.kind.
 * Exceptions thrown by OpenCV become a false result here, so callers deal with return values and
 * *problem. QuietVideoLibraries sets an environment variable and so has to run before the first
 * capture is opened.
 */
#include "frame_source.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ostrevim {
namespace {

bool Readable(const std::string& path, std::string* problem)
{
    std::ifstream in(path, std::ios::binary);
    // Said as the window says it, rather than "not a readable video".
    std::error_code error;
    // Size is asked of regular files alone, so a pipe or device that opens passes on to the
    // decoder.
    if (in && std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 &&
        !error) {
        *problem = "is empty";
        return false;
    }
    if (in)
        return true;
    *problem = "cannot be opened (missing or no permission)";
    return false;
}

bool OpenImage(FrameSource& source, std::string* problem)
{
    if (!Readable(source.path, problem))
        return false;
    try {
        source.image = cv::imread(source.path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        source.image.release();
    }
    if (source.image.empty()) {
        *problem = "is not a readable image";
        return false;
    }
    source.frameCount = 1;
    return true;
}

bool OpenSequence(FrameSource& source, std::string* problem)
{
    const auto pattern = ParseSequencePattern(source.path);
    if (!pattern) {
        *problem = "is no valid image-sequence pattern (use one %d, e.g. frames/%04d.png)";
        return false;
    }
    try {
        // A throw is treated like a plain failure to open: isOpened() below decides both cases.
        source.capture.open(source.path, cv::CAP_IMAGES);
    } catch (const cv::Exception&) {
    }
    if (!source.capture.isOpened()) {
        *problem = "names no existing image sequence";
        return false;
    }
    source.frameCount = std::lround(source.capture.get(cv::CAP_PROP_FRAME_COUNT));
    return true;
}

bool OpenVideo(FrameSource& source, std::string* problem)
{
    if (!Readable(source.path, problem))
        return false;
    try {
        source.capture.open(source.path, cv::CAP_FFMPEG);
    } catch (const cv::Exception&) {
    }
    if (!source.capture.isOpened()) {
        *problem = "is not a readable video (damaged, cut short, or of a kind that cannot be decoded)";
        return false;
    }
    const double rate = source.capture.get(cv::CAP_PROP_FPS);
    // A rate of zero, below zero, NaN or infinity leaves frameRate at kDefaultFrameRate.
    if (rate > 0.0 && std::isfinite(rate))
        source.frameRate = rate;
    // A negative count from the container becomes 0, the value for unknown.
    source.frameCount = std::max(0L, std::lround(source.capture.get(cv::CAP_PROP_FRAME_COUNT)));
    return true;
}

}  // namespace

void QuietVideoLibraries()
{
    // OpenCV hands FFmpeg's log level on from this variable; FFmpeg's own
    // lines ("moov atom not found") would otherwise stand beside ours. A
    // level the user set for debugging is kept.
    setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
}

bool OpenFrameSource(const std::string& path, FrameSource& source, std::string* problem)
{
    // Starting from a fresh source drops the capture, image and counts of an earlier use, so one
    // FrameSource can be opened again.
    source = FrameSource();
    source.path = path;
    source.kind = KindOfPath(path);
    switch (source.kind) {
    case MediaKind::Image: return OpenImage(source, problem);
    case MediaKind::Sequence: return OpenSequence(source, problem);
    case MediaKind::Video: return OpenVideo(source, problem);
    }
    return false;
}

bool ReadFrame(FrameSource& source, cv::Mat& frame, std::string* problem)
{
    problem->clear();
    if (source.kind == MediaKind::Image) {
        // The Mat header shares the pixels, so frame keeps them after the release. The next call
        // then finds an empty image and returns false with *problem empty, which is the plain end.
        frame = source.image;
        source.image.release();
        return !frame.empty();
    }
    try {
        if (source.capture.read(frame) && !frame.empty())
            return true;
    } catch (const cv::Exception& e) {
        *problem = std::string("a frame could not be decoded: ") + e.err;
        return false;
    }
    return false;
}

}  // namespace ostrevim
