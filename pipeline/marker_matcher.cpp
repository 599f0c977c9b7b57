/*
 * Decides which marker patterns a square of the picture shows. MatchSquare passes the four
 * rotations to MatchRotation and gathers the hits. RectifySquare, StretchPatch and MatchPattern
 * take the same decision in separate steps, in that order, against the set that Markers() returns.
 */
#include "marker_matcher.h"

#include "markers/marker_set.h"
#include "kernels/patch_distance.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {

cv::Mat RectifySquare(const cv::Mat& upright, const Square& square, int r)
{
    // Cleared first: the transparent warp leaves pixels whose source lies
    // outside the frame as they were.
    cv::Mat colour = cv::Mat::zeros(kPatternSize, kPatternSize, CV_8UC3);
    const cv::Mat matrix = PerspectiveFloat(RotatedCorners(square, r), RectangleCorners(colour.cols, colour.rows));
    cv::warpPerspective(upright, colour, matrix, colour.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT, cv::Scalar());
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);  // channels in memory order, as ToGrey
    return grey;
}

// Levels up to 64 become 0 and levels from 128 become 255, so only the range between keeps its
// shades: 100 gives 144.
void StretchPatch(cv::Mat& patch) { patch.convertTo(patch, -1, 4.0, -256.0); }

int MatchPattern(const cv::Mat& patch, double limit, double* distance)
{
    // Stays 200 when no pattern is usable, and *distance then reports that value.
    double best = 200.0;
    int slot = 0;
    const MarkerSet& set = Markers();
    for (int i = 0; i < set.SlotCount(); ++i) {
        const cv::Mat& pattern = set.slots[i].pattern;
        if (pattern.empty() || pattern.size() != patch.size() || pattern.type() != patch.type())
            continue;
        const double d = RelativeDistance(patch, pattern, SquaredNorm(pattern));
        if (d < best) {
            best = d;
            slot = i + 1;
        }
    }
    if (distance)
        *distance = best;
    // The limit itself is no match; *distance has been set even when 0 is returned.
    return best < limit ? slot : 0;
}

std::vector<SquareMatch> MatchSquare(const cv::Mat& upright, const Square& square, int index,
                                     const PatternTable& patterns)
{
    std::vector<SquareMatch> found;
    // The loop must run upwards: rotation 2 is handed made[0], which rotation 0 was given as
    // output, and rotation 3 gets made[1].
    thread_local MadeRows made[2];  // by rotations 0 and 1, for 2 and 3; kept to save allocations
    for (int r = 0; r < 4; ++r) {
        double distance = 0.0;
        const int slot = MatchRotation(upright, square, r, patterns, kMatchLimit, &distance,
                                       r >= 2 ? &made[r - 2] : nullptr, r < 2 ? &made[r] : nullptr);
        if (slot != 0)
            found.push_back({index, r, slot, distance});
    }
    return found;
}

}  // namespace ostrevim
