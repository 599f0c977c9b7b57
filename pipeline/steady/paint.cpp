/*
 * Turns matches into paints and tests quads against the picture's bounds.
 */
#include "steady/paint.h"

#include "square_rotation.h"

namespace ostrevim {

std::vector<Paint> PaintsOfMatches(const SquareList& squares, const std::vector<SquareMatch>& matches)
{
    std::vector<Paint> paints;
    paints.reserve(matches.size());
    for (size_t i = 0; i < matches.size(); ++i) {
        const SquareMatch& m = matches[i];
        // The index i leads back to the match, so it holds only while matches keeps its order.
        paints.push_back({m.slot, RotatedCorners(SquareAt(squares, m.square), m.rotation), false, static_cast<int>(i)});
    }
    return paints;
}

bool WhollyInside(const QuadCorners& corners, cv::Size size)
{
    // Negated so that NaN fails; at width 640, x may be 639.0 but not 639.5.
    for (const cv::Point2f& p : corners)
        if (!(p.x >= 0.0f && p.y >= 0.0f && p.x <= size.width - 1.0f && p.y <= size.height - 1.0f))
            return false;
    return true;
}

}  // namespace ostrevim
