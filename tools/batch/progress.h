#pragma once

#include <string>
#include <vector>

namespace ostrevim {

// The progress bar text (no carriage return): frames done of total when the
// total is known (0 when not), frames per second and, with a total, the time left.
std::string ProgressLine(long done, long total, double elapsedSeconds);

// "1 frame", "0 frames", "57 frames".
std::string FramesText(long frames);

// The closing line: frames, matches per slot, average pipeline time per frame.
std::string SummaryLine(long frames, const std::vector<long>& matchesPerSlot, double pipelineSeconds);

}  // namespace ostrevim
