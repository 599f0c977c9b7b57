#include "run_recording.h"

#include "media_paths.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace ostrevim {

bool RecordableName(const std::string& path)
{
    return path.find('%') == std::string::npos && VideoCodecFor(LowerExtension(path)).size() == 4;
}

std::string RecordingPath(const std::string& requested, int number)
{
    if (number <= 1)
        return requested;
    const fs::path path(requested);
    return (path.parent_path() / (path.stem().string() + "-" + std::to_string(number) + path.extension().string()))
        .string();
}

bool StartRecording(Recording& recording, const std::string& path, cv::Size size, double frameRate,
                    std::string* problem)
{
    StopRecording(recording);
    recording.path = path;
    recording.frames = 0;
    const std::string codec = VideoCodecFor(LowerExtension(path));
    if (codec.size() != 4) {
        *problem = "no es un tipo de vídeo que se pueda grabar (.avi, .mp4, .mkv)";
        return false;
    }
    std::error_code error;
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
        *problem = "no se puede crear su carpeta";
        return false;
    }
    if (fs::is_directory(path, error)) {
        *problem = "es una carpeta";
        return false;
    }
    try {
        recording.writer.open(path, cv::VideoWriter::fourcc(codec[0], codec[1], codec[2], codec[3]),
                              frameRate > 0.0 ? frameRate : kRecordingFallbackRate, size, true);
    } catch (const cv::Exception&) {
    }
    if (!recording.writer.isOpened()) {
        *problem = "no se puede escribir";
        return false;
    }
    return true;
}

void RecordFrame(Recording& recording, const cv::Mat& picture)
{
    recording.writer.write(picture);
    ++recording.frames;
}

void StopRecording(Recording& recording)
{
    recording.writer.release();
}

}  // namespace ostrevim
