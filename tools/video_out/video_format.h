#pragma once

#include <optional>
#include <string>

namespace ostrevim {

// How a video of one kind is written: ffmpeg's own default for its encoder.
struct VideoFormat {
    const char* name;         // for messages: "H.264"
    const char* muxer;        // libavformat's name for the container
    const char* encoder;      // libavcodec's name for the encoder
    const char* pixelFormat;  // what ffmpeg picks for the encoder from camera video (or RGB, for FFV1)
    // --quality: the encoder's own scale, lower is better; none when lossless.
    const char* qualityName;  // "CRF", "quantiser", or nullptr
    int bestQuality = 0;
    int worstQuality = 0;
};

// The format of a video written under this lower-case extension (".mp4"
// H.264, ".avi" Motion-JPEG, ".mkv" lossless FFV1), or none.
std::optional<VideoFormat> VideoFormatFor(const std::string& extension);

// Why quality cannot be asked of this format, or empty when it can.
std::string QualityProblem(const VideoFormat& format, int quality);

}  // namespace ostrevim
