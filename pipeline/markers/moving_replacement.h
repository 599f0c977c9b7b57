#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ostrevim {

// A replacement that moves (a video or an animated GIF), held decoded: its
// frames, 8-bit 3-channel, and the rate they are shown at. A clip with
// see-through parts holds each frame's colour premultiplied by its alpha and
// its coverage, as a still picture with alpha (MarkerSlot).
struct ReplacementClip {
    std::vector<cv::Mat> frames;
    std::vector<cv::Mat> coverage;  // one per frame; empty: opaque
    double framesPerSecond = 0.0;
    std::string kind;  // "vídeo" or "GIF", as the status line names it
};

// A clip as a decoder outside OpenCV gives it: 8-bit BGR or BGRA frames of
// one size, and their rate.
struct DecodedClip {
    std::vector<cv::Mat> frames;
    double framesPerSecond = 0.0;
};

// Decodes a clip file, keeping at most the given bytes of frames; empty, with
// the reason in *problem, when it cannot.
using ClipDecoder = std::function<DecodedClip(const std::string& path, size_t memoryLimit, std::string* problem)>;

// Each clip is held decoded in memory, at most this much: a longer or larger
// one is held scaled down so that it fits (its frames are painted onto a
// marker, rarely more than a few hundred pixels across).
constexpr size_t kClipMemoryLimit = size_t(256) << 20;

// Whether a file of this name is read as a clip (by its extension, any case).
bool IsClipFile(const std::string& path);

// Decodes the whole clip (at most kClipMemoryLimit, see there). Empty, with
// the reason in *problem, when it cannot be read or has no frame. A clip of
// one frame is that picture. A GIF is read by decodeGif when one is given
// (OpenCV's reader drops a GIF's transparency), else by OpenCV.
ReplacementClip LoadClip(const std::string& path, std::string* problem, const ClipDecoder& decodeGif = {});

// A decoded clip as held: BGRA frames that see through anywhere give
// premultiplied colour and coverage, others their colour.
ReplacementClip HeldClip(DecodedClip decoded, const std::string& kind);

// The clip frame due at the source's time `seconds`, for a clip of `count`
// frames shown at `framesPerSecond` and played in a loop: frame
// floor(seconds * framesPerSecond) modulo count. Frame 0 before the start.
int DueFrame(double seconds, double framesPerSecond, int count);

}  // namespace ostrevim
