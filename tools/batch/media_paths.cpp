/*
 * Sorts paths into videos, images and sequences, and turns a sequence pattern into the path of
 * each frame. The pattern is taken apart once into prefix, width, padding and suffix, and
 * SequenceFramePath joins these by hand, so user text never reaches a printf-style call. The kind
 * follows from the spelling alone; SameFile is the one function that looks at the disk.
 */
#include "media_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace ostrevim {

std::optional<SequencePattern> ParseSequencePattern(const std::string& path)
{
    const size_t percent = path.find('%');
    // A second '%' anywhere refuses the path, so "%%" is no way to write a literal percent sign.
    if (percent == std::string::npos || path.find('%', percent + 1) != std::string::npos)
        return std::nullopt;
    SequencePattern pattern;
    pattern.prefix = path.substr(0, percent);
    size_t i = percent + 1;
    // In "%04d" the 0 sets zeroPad and the 4 is read as the width; in "%4d" the gap is filled with
    // spaces; in "%d" the width stays 0.
    if (i < path.size() && path[i] == '0') {
        pattern.zeroPad = true;
        ++i;
    }
    const size_t digitsStart = i;
    while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i])))
        ++i;
    if (i - digitsStart > 2)
        return std::nullopt;  // widths beyond 99 are no sensible frame numbers
    if (i > digitsStart)
        pattern.width = std::stoi(path.substr(digitsStart, i - digitsStart));
    if (i >= path.size() || path[i] != 'd')
        return std::nullopt;
    pattern.suffix = path.substr(i + 1);
    return pattern;
}

std::string SequenceFramePath(const SequencePattern& pattern, long index)
{
    std::string number = std::to_string(index);
    // The width is a minimum: with width 4, index 7 gives "0007" and 12345 stays whole.
    if (static_cast<int>(number.size()) < pattern.width)
        number.insert(0, pattern.width - number.size(), pattern.zeroPad ? '0' : ' ');
    return pattern.prefix + number + pattern.suffix;
}

std::string LowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool IsImageExtension(const std::string& extension)
{
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp";
}

MediaKind KindOfPath(const std::string& path)
{
    // This comes before the extension, so "50%.png" is a Sequence, and ParseSequencePattern then
    // refuses it.
    if (path.find('%') != std::string::npos)
        return MediaKind::Sequence;
    return IsImageExtension(LowerExtension(path)) ? MediaKind::Image : MediaKind::Video;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ea, eb;
    if (std::filesystem::exists(a, ea) && std::filesystem::exists(b, eb))
        return std::filesystem::equivalent(a, b, ea) && !ea;  // catches hard links too
    // Absolute first: a relative path none of which exists stays relative otherwise.
    const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
    // The part of the path that exists is resolved through its links and the rest is tidied as
    // text, so an output not yet written can be compared with an input.
    const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
    if (ea || eb)
        return a == b;
    return ca == cb;
}

}  // namespace ostrevim
