/*
 * Renders the scene library's in-front sequence with its own look and writes it, scaled down, as a
 * video.
 */
#include "hand_demo.h"

#include "scenes/sequences.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace ostrevim {
namespace {

constexpr std::uint64_t kSeed = 20240602;
const cv::Size kSize(960, 540);

}  // namespace

bool WriteHandDemoVideo(const std::string& path)
{
    scenes::SequenceArt art;
    art.look.gain = 0.85;
    art.look.noise = 4.0;
    art.look.flicker = 0.02;
    art.look.rollingBand = 0.01;
    const scenes::Sequence sequence(scenes::SequenceKind::InFront, kSeed, art);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), scenes::kSequenceFps, kSize);
    if (!writer.isOpened())
        return false;
    cv::Mat small;
    for (int i = 0; i < sequence.Length(); ++i) {
        // The writer was opened for kSize, so frames must have that size; INTER_AREA averages
        // source pixels, which limits aliasing when shrinking.
        cv::resize(sequence.Frame(i).frame, small, kSize, 0.0, 0.0, cv::INTER_AREA);
        writer.write(small);
    }
    return true;
}

}  // namespace ostrevim
