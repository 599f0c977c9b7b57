/*
 * Finds patterns that could be mistaken for one another. Each pattern is turned once through its
 * quarter turns, then every pair is compared in both directions and its nearest turn kept.
 */
#include "markers/look_alike.h"

#include <opencv2/core.hpp>

#include <array>

namespace ostrevim {

std::vector<LookAlike> FindLookAlikes(const std::vector<cv::Mat>& patterns)
{
    const int count = static_cast<int>(patterns.size());
    std::vector<std::array<cv::Mat, 4>> turns(count);
    for (int i = 0; i < count; ++i) {
        if (patterns[i].empty())
            continue;
        // Shares pixels with the input; the later turns are each rotated from the one before.
        turns[i][0] = patterns[i];
        for (int q = 1; q < 4; ++q)
            cv::rotate(turns[i][q - 1], turns[i][q], cv::ROTATE_90_COUNTERCLOCKWISE);
    }
    std::vector<LookAlike> found;
    for (int stored = 0; stored < count; ++stored) {
        for (int seen = stored; seen < count; ++seen) {
            if (patterns[stored].empty() || patterns[seen].empty() ||
                patterns[stored].size() != patterns[seen].size() || patterns[stored].type() != patterns[seen].type())
                continue;
            // Starting at the limit means only a smaller distance replaces it, so an untouched
            // entry fails the test below.
            LookAlike nearest{seen + 1, stored + 1, 0, kLookAlikeLimit};
            // The distance is relative to the stored pattern, so each way round.
            for (const auto& [a, b] : {std::pair{seen, stored}, std::pair{stored, seen}}) {
                // A pattern against itself unturned would give distance 0, so that turn is left
                // out.
                for (int q = a == b ? 1 : 0; q < 4; ++q) {
                    const double d = cv::norm(turns[a][q], patterns[b], cv::NORM_RELATIVE | cv::NORM_L2);
                    if (d < nearest.distance)
                        nearest = {a + 1, b + 1, q, d};
                }
                // Swapping a pattern with itself would repeat the same comparisons.
                if (seen == stored)
                    break;
            }
            if (nearest.distance < kLookAlikeLimit)
                found.push_back(nearest);
        }
    }
    return found;
}

}  // namespace ostrevim
