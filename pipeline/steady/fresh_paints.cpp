/*
 * Turns matches into paints, leaves one per marker, and only then refines corners, so that
 * edgesBorneOut is worked out for the paints that remain.
 */
#include "steady/fresh_paints.h"

#include "steady/one_paint_per_marker.h"
#include "steady/refine_corners.h"

namespace ostrevim {

FreshPaints FreshPaintsOf(const cv::Mat& grey, const SquareList& squares, const std::vector<SquareMatch>& matches,
                          bool inParallel)
{
    FreshPaints fresh;
    fresh.paints = PaintsOfMatches(squares, matches);
    OnePaintPerMarker(fresh.paints, matches);
    fresh.edgesBorneOut = RefineCorners(grey, fresh.paints, inParallel);
    return fresh;
}

}  // namespace ostrevim
