#include "video_format.h"

namespace ostrevim {

std::optional<VideoFormat> VideoFormatFor(const std::string& extension)
{
    // yuv420p and yuvj420p are what ffmpeg keeps from camera video, and what
    // players expect; FFV1 stores the result's own colours, bit for bit.
    if (extension == ".mp4")
        return VideoFormat{"H.264", "mp4", "libx264", "yuv420p", "CRF", 0, 51};
    if (extension == ".avi")
        return VideoFormat{"Motion-JPEG", "avi", "mjpeg", "yuvj420p", "quantiser", 2, 31};
    if (extension == ".mkv")
        return VideoFormat{"FFV1", "matroska", "ffv1", "bgr0", nullptr, 0, 0};
    return std::nullopt;
}

std::string QualityProblem(const VideoFormat& format, int quality)
{
    if (!format.qualityName)
        return std::string(format.name) + " is lossless and takes no quality";
    if (quality < format.bestQuality || quality > format.worstQuality)
        return std::string(format.name) + "'s " + format.qualityName + " runs from " +
               std::to_string(format.bestQuality) + " (best) to " + std::to_string(format.worstQuality);
    return {};
}

}  // namespace ostrevim
