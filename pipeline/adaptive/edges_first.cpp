/*
 * Chains CornersOnEdges, DistancesOf and MatchesOfDistances into one retry; the fitted corners
 * stay in a local copy until a match is found, so a failed retry cannot alter the caller's square.
 */
#include "adaptive/edges_first.h"

#include "adaptive/sides_on_edges.h"

namespace ostrevim {

std::vector<SquareMatch> MatchOnEdgesFirst(const cv::Mat& grey, Square& square, int index,
                                           const AdaptivePatterns& patterns)
{
    const auto onEdges = CornersOnEdges(grey, square);
    if (!onEdges)
        return {};
    std::vector<SquareMatch> found = MatchesOfDistances(DistancesOf(grey, *onEdges, patterns), index);
    if (!found.empty())
        square = *onEdges;
    return found;
}

}  // namespace ostrevim
