/*
 * Writes result frames to a single image, a numbered image sequence or a video. OpenFrameSink
 * settles the kind, prepares the folder and, for a video, opens the writer; WriteFrame then takes
 * one frame per call, and CloseFrameSink finishes the video. The FrameSink carries the state
 * between these calls, including the count of frames written, which also numbers the sequence
 * files.
 */
#include "frame_sink.h"

#include "output_paths.h"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace ostrevim {
namespace {

bool WriteImage(const std::string& path, const cv::Mat& frame, std::string* problem)
{
    bool ok = false;
    try {
        // imwrite can fail by throwing or by returning false; both end as text in *problem.
        ok = cv::imwrite(path, frame);
    } catch (const cv::Exception& e) {
        *problem = path + ": cannot be written: " + e.err;
        return false;
    }
    if (!ok)
        *problem = WriteFailure(path);
    return ok;
}

// A pattern may number folders too ("run/%02d/frame.png"): each new folder
// is made when its first frame is due.
bool PrepareSequenceFrame(FrameSink& sink, const std::string& path, std::string* problem)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // With out/%04d.png the folder is the same for every frame, so it is not prepared again each
    // time.
    if (sink.preparedFolder == folder)
        return true;
    sink.preparedFolder = folder;
    return PrepareOutputPath(path, problem);
}

std::string SizeText(cv::Size size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

}  // namespace

bool OpenFrameSink(const std::string& path, cv::Size size, double frameRate, int quality, FrameSink& sink,
                   std::string* problem)
{
    sink = FrameSink();
    sink.path = path;
    sink.kind = KindOfPath(path);
    if (sink.kind == MediaKind::Sequence) {
        sink.pattern = ParseSequencePattern(path);
        if (!sink.pattern) {
            *problem = path + ": is no valid image-sequence pattern";
            return false;
        }
        // Prepares the folder of frame 0 now, so that an unusable path fails on opening and not at
        // the first write.
        return PrepareSequenceFrame(sink, SequenceFramePath(*sink.pattern, 0), problem);
    }
    if (!PrepareOutputPath(path, problem))
        return false;
    if (sink.kind == MediaKind::Image)
        return true;
    const auto format = VideoFormatFor(LowerExtension(path));
    if (!format) {
        *problem = path + ": unknown kind of video file";
        return false;
    }
    sink.writer = VideoFileWriter::Open({path, *format, size, frameRate, quality}, problem);
    // WriteFrame holds each later frame to this size.
    sink.frameSize = size;
    return sink.writer != nullptr;
}

bool WriteFrame(FrameSink& sink, const cv::Mat& frame, std::string* problem)
{
    switch (sink.kind) {
    case MediaKind::Image:
        if (!WriteImage(sink.path, frame, problem))
            return false;
        break;
    case MediaKind::Sequence: {
        const std::string path = SequenceFramePath(*sink.pattern, sink.written);
        if (!PrepareSequenceFrame(sink, path, problem) || !WriteImage(path, frame, problem))
            return false;
        break;
    }
    case MediaKind::Video:
        // The encoder would drop it without a word, and the video would fall
        // out of step with the detections.
        if (frame.size() != sink.frameSize) {
            *problem = sink.path + ": frame " + std::to_string(sink.written) + " is " + SizeText(frame.size()) +
                       ", the video's frames " + SizeText(sink.frameSize) +
                       ": a video keeps one frame size (an image sequence such as out/%04d.png does not)";
            return false;
        }
        if (!sink.writer->Write(frame, problem))
            return false;
        break;
    }
    // Reached only after a successful write, so the count never includes a frame that failed.
    ++sink.written;
    return true;
}

bool CloseFrameSink(FrameSink& sink, std::string* problem)
{
    // Images and sequences have no writer, and neither has a sink that was never opened, so
    // RunFrames can close it after a run without frames.
    if (!sink.writer)
        return true;
    const bool closed = sink.writer->Close(problem);
    // With the writer gone, a second close does nothing and returns true.
    sink.writer.reset();
    return closed;
}

}  // namespace ostrevim
