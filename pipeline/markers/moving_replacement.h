#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace ostrevim {

// A replacement that moves (a video or an animated GIF), held decoded: its
// frames, 8-bit 3-channel, and the rate they are shown at.
struct ReplacementClip {
    std::vector<cv::Mat> frames;
    double framesPerSecond = 0.0;
    std::string kind;  // "vídeo" or "GIF", as the status line names it
};

// Each clip is held decoded in memory, at most this much: a longer or larger
// one is held scaled down so that it fits (its frames are painted onto a
// marker, rarely more than a few hundred pixels across).
constexpr size_t kClipMemoryLimit = size_t(256) << 20;

// Whether a file of this name is read as a clip (by its extension, any case).
bool IsClipFile(const std::string& path);

// Decodes the whole clip (at most kClipMemoryLimit, see there). Empty, with
// the reason in *problem, when it cannot be read or has no frame. A clip of
// one frame is that picture.
ReplacementClip LoadClip(const std::string& path, std::string* problem);

// The clip frame due at the source's time `seconds`, for a clip of `count`
// frames shown at `framesPerSecond` and played in a loop: frame
// floor(seconds * framesPerSecond) modulo count. Frame 0 before the start.
int DueFrame(double seconds, double framesPerSecond, int count);

}  // namespace ostrevim
