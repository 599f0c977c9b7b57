/*
 * Walks the paints once, moving those without borne-out corners onto their square's printed edges,
 * and builds the surviving paints and their flags side by side before swapping both in. An entry
 * is pushed to both lists or to neither, which keeps their indices in step. `followed` keeps the
 * old numbering, so a caller has to pair again afterwards.
 */
#include "steady/matches_on_edges.h"

#include "adaptive/sides_on_edges.h"
#include "square_rotation.h"
#include "steady/refine_corners.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {
namespace {

double MeanSide(const Square& square)
{
    // Sides of 10, 10, 20 and 20 give 15.
    return 0.25 * cv::arcLength(std::vector<cv::Point>(square.begin(), square.end()), true);
}

}  // namespace

void MatchesOnEdges(const cv::Mat& grey, const SquareList& squares, const std::vector<SquareMatch>& matches,
                    const std::vector<bool>& followed, std::vector<Paint>& paints, std::vector<bool>& borneOut)
{
    std::vector<Paint> kept;
    std::vector<bool> keptBorneOut;
    for (size_t p = 0; p < paints.size(); ++p) {
        Paint& paint = paints[p];
        bool edges = borneOut[p];
        if (!edges && paint.match >= 0) {
            const SquareMatch& match = matches[paint.match];
            const Square square = SquareAt(squares, match.square);
            if (MeanSide(square) >= kLeastEdgeSide) {
                const auto onEdges = CornersOnEdges(grey, square);
                if (!onEdges)
                    continue;
                const auto turned = RotatedCorners(*onEdges, match.rotation);
                paint.corners = QuadCorners{turned[0], turned[1], turned[2], turned[3]};
                // A followed paint that fails here stays on the edge corners with its flag still
                // false, so PairMatches may yet take the flow's corners instead.
                if (const auto refined = RefinedCorners(grey, paint.corners)) {
                    paint.corners = *refined;
                    edges = true;
                } else if (!followed[p]) {
                    continue;
                }
            }
        }
        kept.push_back(std::move(paint));
        keptBorneOut.push_back(edges);
    }
    paints.swap(kept);
    borneOut.swap(keptBorneOut);
}

}  // namespace ostrevim
