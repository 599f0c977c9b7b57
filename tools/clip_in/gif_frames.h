#pragma once

#include "markers/moving_replacement.h"

#include <cstddef>
#include <string>

namespace ostrevim {

// An animated GIF's frames as FFmpeg's own GIF decoder gives them, its
// transparency kept: 8-bit BGRA, each frame whole (the decoder lays it over
// the ones before as the file says), and the rate they are shown at. OpenCV's
// reader gives colour only. At most memoryLimit bytes of frames are kept:
// a longer or larger GIF is held scaled down to fit. Empty, with the reason
// in *problem, when the file cannot be read or has no frame.
DecodedClip ReadGifFrames(const std::string& path, size_t memoryLimit, std::string* problem);

}  // namespace ostrevim
