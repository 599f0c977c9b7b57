/*
 * Compares paints pairwise, marks the worse of two on one marker, then copies the unmarked ones
 * over in order, so indices hold throughout the comparison.
 */
#include "steady/one_paint_per_marker.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace ostrevim {
namespace {

constexpr double kMostAreaRatio = 2.0;

double Area(const QuadCorners& q) { return std::abs(cv::contourArea(std::vector<cv::Point2f>(q.begin(), q.end()))); }

bool Inside(const QuadCorners& q, cv::Point2f p)
{
    return cv::pointPolygonTest(std::vector<cv::Point2f>(q.begin(), q.end()), p, false) >= 0;
}

}  // namespace

bool OnOneMarker(const QuadCorners& a, const QuadCorners& b)
{
    const double areaA = Area(a), areaB = Area(b);
    // Negated so that a NaN area is refused as well as a zero one; areas of 100 and 200 pass, 100
    // and 201 do not.
    if (!(areaA > 0.0 && areaB > 0.0) || std::max(areaA, areaB) > kMostAreaRatio * std::min(areaA, areaB))
        return false;
    return Inside(a, Centre(b)) && Inside(b, Centre(a));
}

void OnePaintPerMarker(std::vector<Paint>& paints, const std::vector<SquareMatch>& matches)
{
    // A paint without a match counts as infinitely far, so it loses to a matched one.
    const auto distance = [&](const Paint& p) { return p.match >= 0 ? matches[p.match].distance : HUGE_VAL; };
    std::vector<bool> dropped(paints.size(), false);
    for (size_t i = 0; i < paints.size(); ++i) {
        // Stops once i is dropped, so it removes no further paint: distances 5, 3, 4 on one marker
        // drop the first, then the third.
        for (size_t j = i + 1; j < paints.size() && !dropped[i]; ++j) {
            if (dropped[j] || paints[i].slot != paints[j].slot || !OnOneMarker(paints[i].corners, paints[j].corners))
                continue;
            if (distance(paints[j]) < distance(paints[i]))
                dropped[i] = true;
            else
                dropped[j] = true;
        }
    }
    std::vector<Paint> kept;
    for (size_t i = 0; i < paints.size(); ++i)
        if (!dropped[i])
            kept.push_back(paints[i]);
    paints.swap(kept);
}

}  // namespace ostrevim
