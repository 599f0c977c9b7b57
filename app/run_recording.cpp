/*
 * Carries one recording from its name to the finished file. StartRecording opens the writer,
 * RecordFrame adds pictures and StopRecording closes it. A recording is active exactly while its
 * writer is set; RecordFrame and StopRecording do nothing without one.
 */
#include "run_recording.h"

#include "media_paths.h"
#include "video_format.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace ostrevim {

bool RecordableName(const std::string& path)
{
    return path.find('%') == std::string::npos && VideoFormatFor(LowerExtension(path)).has_value();
}

std::string RecordingPath(const std::string& requested, int number)
{
    // The number goes between stem and last extension: "clips/a.b.avi" with number 2 becomes
    // "clips/a.b-2.avi".
    if (number <= 1)
        return requested;
    const fs::path path(requested);
    return (path.parent_path() / (path.stem().string() + "-" + std::to_string(number) + path.extension().string()))
        .string();
}

bool StartRecording(Recording& recording, const std::string& path, cv::Size size, double frameRate,
                    std::string* problem)
{
    // A recording still open is finished before its path and frame count are overwritten.
    StopRecording(recording);
    recording.path = path;
    recording.frames = 0;
    const auto format = VideoFormatFor(LowerExtension(path));
    if (!format) {
        *problem = "no es un tipo de vídeo que se pueda grabar (.avi, .mp4, .mkv)";
        return false;
    }
    std::error_code error;
    const fs::path folder = fs::path(path).parent_path();
    // create_directories returns false for a folder that already exists, so existence is tested
    // first.
    if (!folder.empty() && !fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
        *problem = "no se puede crear su carpeta";
        return false;
    }
    if (fs::is_directory(path, error)) {
        *problem = "es una carpeta";
        return false;
    }
    std::string why;  // the encoder's own words, for standard error only
    recording.writer = VideoFileWriter::Open(
        {path, *format, size, frameRate > 0.0 ? frameRate : kRecordingFallbackRate, -1}, &why);
    if (!recording.writer) {
        *problem = "no se puede escribir";
        return false;
    }
    return true;
}

void RecordFrame(Recording& recording, const cv::Mat& picture)
{
    std::string problem;
    // Only pictures the writer accepts are counted, so frames can be lower than the number of
    // calls.
    if (recording.writer && recording.writer->Write(picture, &problem))
        ++recording.frames;
}

void StopRecording(Recording& recording)
{
    if (!recording.writer)
        return;
    std::string problem;
    if (!recording.writer->Close(&problem))
        std::cerr << "ostrevim: " << problem << '\n';
    recording.writer.reset();
}

}  // namespace ostrevim
