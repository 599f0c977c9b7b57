#pragma once

#include <optional>
#include <string>

namespace ostrevim {

// What a path on the command line names.
enum class MediaKind { Video, Image, Sequence };

// An image-sequence pattern such as "frames/%04d.png": exactly one "%d"
// conversion, optionally zero-padded to a width. Nothing else is accepted, so
// a pattern can never act as a general format string.
struct SequencePattern {
    std::string prefix;
    int width = 0;
    bool zeroPad = false;
    std::string suffix;
};

// The pattern when path contains a '%', if it is a valid one.
std::optional<SequencePattern> ParseSequencePattern(const std::string& path);

// The path of frame number index of a sequence.
std::string SequenceFramePath(const SequencePattern& pattern, long index);

// Lower-case extension with its dot (".png"), or empty.
std::string LowerExtension(const std::string& path);

// PNG, JPEG or BMP by extension.
bool IsImageExtension(const std::string& extension);

// Sequence when the path holds '%', image for image extensions, else video.
MediaKind KindOfPath(const std::string& path);

// Whether two paths name the same file, comparing canonical forms (the files
// need not exist).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace ostrevim
