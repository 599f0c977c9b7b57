/*
 * Turns frame counts and times into one-line texts, without printing them or keeping state between
 * calls. Rates are averages over the whole time passed in.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrevim {
namespace {

constexpr int kBarWidth = 30;

// Minutes are not split into hours: 125.4 s gives "2:05", 3661 s gives "61:01". Negative times
// count as 0.
std::string Clock(double seconds)
{
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string ProgressLine(long done, long total, double elapsedSeconds)
{
    const double rate = elapsedSeconds > 0.0 ? done / elapsedSeconds : 0.0;
    char tail[96];
    std::snprintf(tail, sizeof tail, "%.1f fps", rate);
    if (total <= 0)
        return FramesText(done) + "  " + tail;

    // A source may give more frames than announced; without this cap the count of dashes would go
    // negative.
    const long shown = std::min(done, total);
    // Multiplied before dividing, to keep whole-number precision: 45 of 90 frames fill 15 of the
    // 30 places.
    const int filled = static_cast<int>(kBarWidth * shown / total);
    std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    line += std::to_string(shown) + "/" + std::to_string(total) + " frames  " + tail;
    if (rate > 0.0)
        line += "  " + Clock((total - shown) / rate) + " left";
    return line;
}

std::string FramesText(long frames) { return std::to_string(frames) + (frames == 1 ? " frame" : " frames"); }

std::string SummaryLine(long frames, const std::vector<long>& matchesPerSlot, double pipelineSeconds)
{
    char perFrame[32];
    // 2.5 s over 100 frames gives 25.0; no frames gives 0.0 instead of a division by zero.
    std::snprintf(perFrame, sizeof perFrame, "%.1f", frames > 0 ? 1000.0 * pipelineSeconds / frames : 0.0);
    std::string line = FramesText(frames) + "; matches:";
    for (size_t i = 0; i < matchesPerSlot.size(); ++i)
        line += " slot " + std::to_string(i + 1) + " " + std::to_string(matchesPerSlot[i]) + (i + 1 < matchesPerSlot.size() ? "," : ";");
    return line + " " + perFrame + " ms per frame";
}

}  // namespace ostrevim
