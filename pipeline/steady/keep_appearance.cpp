/*
 * Refreshes stored marker looks from the current grey picture; a negative paint rules a marker out
 * even without a look.
 */
#include "steady/keep_appearance.h"

#include "steady/marker_appearance.h"

namespace ostrevim {

void KeepAppearance(const cv::Mat& grey, SteadyFrame& frame)
{
    for (TrackedMarker& marker : frame.next)
        if (marker.paint >= 0 && (marker.appearance.empty() || marker.hidden <= kMostHiddenForLook))
            TakeAppearance(grey, marker.corners, marker.appearance);
}

}  // namespace ostrevim
