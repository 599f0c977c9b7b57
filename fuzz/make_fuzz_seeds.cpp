// Writes the fuzzers' seed corpora: frames in the frame fuzzer's byte layout,
// and marker files in every format this OpenCV can write, whole and cut short.
// Usage: make_fuzz_seeds FRAME_DIR MARKER_FILE_DIR
#include "fuzz_input.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

// Writes the first count bytes, which may be fewer than the vector holds but must not be more.
void WriteSeed(const fs::path& path, const std::vector<uint8_t>& bytes, size_t count)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), count);
}

// A negative code skips the colour conversion. The scale stretches 8-bit values to the new depth:
// 257 takes 255 to 65535, and 1/255 takes it to 1.0.
cv::Mat Converted(const cv::Mat& bgr, int code, int depth, double scale)
{
    // c first shares the input's pixels. The colour codes used here change the channel count, so
    // cvtColor gives c a new buffer and leaves the input alone; a code that kept the type could
    // write over it.
    cv::Mat c = bgr, out;
    if (code >= 0)
        cv::cvtColor(bgr, c, code);
    c.convertTo(out, depth, scale);
    return out;
}

// The fixed seed makes the same picture on each run. The upper bound is exclusive, so even 16-bit
// noise stays within 0 to 255.
cv::Mat Noise(cv::Size size, int type, int seed)
{
    cv::Mat m(size, type);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

void WriteFrameSeeds(const fs::path& dir)
{
    // Small fields keep each run short; the patch is 200 x 200 whatever their size.
    const cv::Mat three = fuzz::FrameShowingFields({1, 2, 3}, 48);
    const cv::Mat one = fuzz::FrameShowingFields({2}, 64);
    // With a side of 64 the gap is 16, so the crop starts exactly at the field and leaves 8 dark
    // pixels on the right and bottom only.
    const cv::Mat edge = one(cv::Rect(16, 16, 72, 72)).clone();  // the field on the frame's corner
    cv::Mat binaryNoise;
    // Values up to 127 become 0 and the rest 255, so the noise has just two levels.
    cv::threshold(Noise({160, 120}, CV_8UC1, 3), binaryNoise, 127, 255, cv::THRESH_BINARY);
    const std::vector<std::pair<std::string, cv::Mat>> frames = {
        {"three-fields-grey", Converted(three, cv::COLOR_BGR2GRAY, CV_8U, 1.0)},
        {"one-field-colour", one},
        {"field-on-corner-grey", Converted(edge, cv::COLOR_BGR2GRAY, CV_8U, 1.0)},
        {"one-field-bgra-16bit", Converted(one, cv::COLOR_BGR2BGRA, CV_16U, 257.0)},
        {"one-field-float", Converted(one, -1, CV_32F, 1.0 / 255.0)},
        {"binary-noise", binaryNoise},
        {"noise-2-channels", Noise({40, 30}, CV_8UC2, 4)},
        {"noise-16s", Noise({33, 17}, CV_16SC3, 5)},
        {"one-pixel", cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3))},
        {"two-by-two", cv::Mat(2, 2, CV_8UC1, cv::Scalar(200))},
    };
    for (const auto& [name, frame] : frames) {
        // The largest of these frames, 160 x 120, is far below kMaxPixels, so FrameFromBytes
        // rebuilds them without losing rows.
        const std::vector<uint8_t> bytes = fuzz::BytesFromFrame(frame);
        WriteSeed(dir / name, bytes, bytes.size());
    }
    // A very wide frame from a short header and a few bytes, repeated.
    WriteSeed(dir / "wide-from-few-bytes", {0, 0, 0xFF, 0x1F, 0x03, 0x00, 0, 255, 255, 0, 255}, 11);
}

void WriteMarkerFileSeeds(const fs::path& dir)
{
    const cv::Mat pattern = fuzz::FieldPattern(1);
    cv::Mat bgra = Converted(pattern, cv::COLOR_GRAY2BGRA, CV_8U, 1.0);
    // Copying a Mat shares its pixels; without the clone, clearing the corner would also change
    // the pattern-alpha picture.
    cv::Mat seeThrough = bgra.clone();
    seeThrough(cv::Rect(0, 0, 50, 50)).setTo(cv::Scalar(0, 0, 0, 0));
    const std::vector<std::pair<std::string, cv::Mat>> pictures = {
        {"pattern", pattern},
        {"pattern-16bit", Converted(pattern, -1, CV_16U, 257.0)},
        {"pattern-colour", Converted(pattern, cv::COLOR_GRAY2BGR, CV_8U, 1.0)},
        {"pattern-alpha", bgra},
        {"pattern-see-through", seeThrough},
        {"pattern-wrong-size", cv::Mat(100, 200, CV_8UC1, cv::Scalar(128))},
        {"replacement", Noise({64, 48}, CV_8UC3, 6)},
        {"replacement-1x1", cv::Mat(1, 1, CV_8UC3, cv::Scalar(9, 99, 199))},
    };
    const std::vector<std::string> formats = {".png", ".jpg", ".bmp", ".tiff", ".webp", ".pgm", ".ppm",
                                              ".pxm", ".ras", ".jp2", ".hdr", ".pfm", ".exr"};
    int written = 0;
    for (const auto& [name, picture] : pictures) {
        for (const std::string& ext : formats) {
            std::vector<uint8_t> bytes;
            try {
                // An encoder may refuse a picture by returning false or by throwing. Both skip
                // just this pair of picture and format, so the number of seeds depends on the
                // build.
                if (!cv::imencode(ext, picture, bytes))
                    continue;
            } catch (const cv::Exception&) {
                continue;  // a format or a depth this build cannot write
            }
            WriteSeed(dir / (name + ext), bytes, bytes.size());
            // Half the bytes, rounded down, give a decoder a file that starts properly and stops
            // early.
            WriteSeed(dir / (name + "-cut" + ext), bytes, bytes.size() / 2);
            written += 2;
        }
    }
    const std::string text = "not a picture\n";
    WriteSeed(dir / "text", std::vector<uint8_t>(text.begin(), text.end()), text.size());
    // The added one is the text file, which the loop does not count.
    std::cout << "make_fuzz_seeds: " << written + 1 << " marker file seeds\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_fuzz_seeds FRAME_DIR MARKER_FILE_DIR\n";
        return 2;
    }
    // The directories must exist before any seed is written, since opening an output file does not
    // create its parent. Ones already there are accepted.
    fs::create_directories(argv[1]);
    fs::create_directories(argv[2]);
    WriteFrameSeeds(argv[1]);
    WriteMarkerFileSeeds(argv[2]);
    return 0;
}
