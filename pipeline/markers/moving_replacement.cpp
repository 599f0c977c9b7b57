/*
 * Decodes moving replacements into memory and works out which frame is due. LoadClip passes a GIF
 * to the given decoder and on to HeldClip, which separates colour and alpha; other clips, and GIFs
 * without a decoder, are read by OpenCV and scaled to fit the memory limit. DueFrame keeps no
 * state and depends only on its arguments.
 */
#include "markers/moving_replacement.h"

#include "frame_format.h"
#include "markers/see_through.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace ostrevim {
namespace {

std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// What a GIF reports when its frame delays say nothing usable.
constexpr double kDefaultRate = 10.0;

}  // namespace

bool IsClipFile(const std::string& path)
{
    static const char* const kClipExtensions[] = {".mp4", ".m4v", ".mov", ".avi", ".mkv", ".webm", ".gif", ".mpg",
                                                  ".mpeg", ".ogv"};
    const std::string ext = LowerExtension(path);
    return std::any_of(std::begin(kClipExtensions), std::end(kClipExtensions), [&](const char* e) { return ext == e; });
}

ReplacementClip HeldClip(DecodedClip decoded, const std::string& kind)
{
    ReplacementClip clip;
    clip.kind = kind;
    clip.framesPerSecond = decoded.framesPerSecond;
    std::vector<cv::Mat> alphas;
    bool seesThrough = false;
    // A first pass over all frames, since coverage must be held for every frame or for none. If
    // only frame 7 of 10 sees through, all ten get coverage; the opaque ones keep their colour
    // unchanged.
    for (const cv::Mat& frame : decoded.frames) {
        if (frame.channels() != 4)
            continue;
        cv::Mat alpha;
        cv::extractChannel(frame, alpha, 3);
        seesThrough = seesThrough || SeesThrough(alpha);
        alphas.push_back(alpha);
    }
    for (size_t i = 0; i < decoded.frames.size(); ++i) {
        const cv::Mat colour = AsColourFrame(decoded.frames[i]);
        // When some frames lack an alpha channel, alphas[i] would no longer belong to frame i, so
        // the clip is held as opaque.
        if (!seesThrough || alphas.size() != decoded.frames.size()) {
            clip.frames.push_back(colour);
            continue;
        }
        clip.frames.push_back(Premultiplied(colour, alphas[i]));
        clip.coverage.push_back(Coverage(alphas[i]));
    }
    return clip;
}

ReplacementClip LoadClip(const std::string& path, std::string* problem, const ClipDecoder& decodeGif)
{
    const bool gif = LowerExtension(path) == ".gif";
    if (gif && decodeGif) {
        // Held as colour and coverage: six bytes a pixel for the decoder's four.
        DecodedClip decoded = decodeGif(path, kClipMemoryLimit / 6 * 4, problem);
        if (decoded.frames.empty())
            return {};
        return HeldClip(std::move(decoded), "GIF");
    }
    ReplacementClip clip;
    clip.kind = gif ? "GIF" : "vídeo";
    cv::VideoCapture capture;
    try {
        capture.open(path, cv::CAP_FFMPEG);
    } catch (const cv::Exception&) {
    }
    if (!capture.isOpened()) {
        *problem = "is not a readable video or animated GIF";
        return {};
    }
    clip.framesPerSecond = capture.get(cv::CAP_PROP_FPS);
    // Written as a negation so that a NaN rate also falls back to the default.
    if (!(clip.framesPerSecond > 0.0 && clip.framesPerSecond <= 1000.0))
        clip.framesPerSecond = kDefaultRate;
    const double expected = std::max(1.0, capture.get(cv::CAP_PROP_FRAME_COUNT));
    double scale = 0.0;  // worked out from the first frame
    size_t held = 0;
    cv::Mat frame;
    try {
        while (capture.read(frame) && !frame.empty()) {
            cv::Mat colour = AsColourFrame(frame);
            if (scale == 0.0) {
                // The root is taken because both sides shrink. For 300 frames of 1920 x 1080,
                // 1866240000 bytes against 268435456 give a scale of about 0.379, so frames of 728
                // x 409.
                const double bytes = double(colour.total()) * 3.0 * expected;
                scale = std::min(1.0, std::sqrt(double(kClipMemoryLimit) / bytes));
            }
            if (scale < 1.0) {
                cv::Mat smaller;
                cv::resize(colour, smaller,
                           cv::Size(std::max(1, int(colour.cols * scale)), std::max(1, int(colour.rows * scale))), 0, 0,
                           cv::INTER_AREA);
                colour = smaller;
            } else if (colour.data == frame.data) {
                colour = colour.clone();  // the capture reuses its frame
            }
            // Counted before the frame is stored, so the frame that would pass the limit is
            // dropped.
            held += colour.total() * colour.elemSize();
            if (held > kClipMemoryLimit || FrameTooLarge(colour))
                break;  // the count was an underestimate: the clip is held up to here
            clip.frames.push_back(colour);
        }
    } catch (const cv::Exception& e) {
        // An error after some good frames keeps those frames as the clip.
        if (clip.frames.empty()) {
            *problem = "cannot be decoded (" + e.err + ")";
            return {};
        }
    }
    if (clip.frames.empty()) {
        *problem = "has no frame that can be read";
        return {};
    }
    return clip;
}

int DueFrame(double seconds, double framesPerSecond, int count)
{
    if (count <= 1 || !(seconds > 0.0) || !(framesPerSecond > 0.0))
        return 0;
    // A hair over, so that a frame due exactly at a source frame's time
    // (7 / 30 s at 30 fps) is not lost to the rounding of that time.
    const double due = std::floor(seconds * framesPerSecond + 1e-6);
    // The remainder is taken as a double, before the cast, so a long running time cannot overflow
    // int. At 2.5 s, 10 fps and 12 frames, 25 modulo 12 gives frame 1.
    return static_cast<int>(std::fmod(due, count));
}

}  // namespace ostrevim
