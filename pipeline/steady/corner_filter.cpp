/*
 * Smooths a marker's corners over time, following faster the faster they move. FilterCorners first
 * updates the velocities, then moves all four corners by one factor taken from the fastest; the
 * filter carries both from call to call.
 */
#include "steady/corner_filter.h"

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

// The smoothing factor of a first-order low pass at the cut-off, one sample
// every period seconds.
double Smoothing(double cutoffHz, double period)
{
    const double tau = 1.0 / (2.0 * CV_PI * cutoffHz);
    return 1.0 / (1.0 + tau / period);
}

}  // namespace

QuadCorners FilterCorners(CornerFilter& filter, const QuadCorners& raw, double frameRate)
{
    if (!filter.primed) {
        filter.primed = true;
        filter.value = raw;
        filter.velocity = {};
        return raw;
    }
    const double period = 1.0 / frameRate;
    const double speedSmoothing = Smoothing(kSpeedCutoffHz, period);
    double fastest = 0.0;
    for (size_t k = 0; k < 4; ++k) {
        // Measured from the last filtered corner, not the last raw one, so any lag behind the
        // marker also counts as speed.
        const cv::Point2d seen = (cv::Point2d(raw[k]) - cv::Point2d(filter.value[k])) * frameRate;
        filter.velocity[k] += (seen - filter.velocity[k]) * speedSmoothing;
        fastest = std::max(fastest, cv::norm(filter.velocity[k]));
    }
    // At 30 frames a second, a speed up to 2 gives 0.5 Hz and a factor of about 0.09; a speed of 3
    // gives 10.5 Hz and about 0.69.
    const double smoothing = Smoothing(kRestCutoffHz + kCutoffPerSpeed * std::max(0.0, fastest - kRestSpeed), period);
    for (size_t k = 0; k < 4; ++k)
        filter.value[k] += (raw[k] - filter.value[k]) * static_cast<float>(smoothing);
    return filter.value;
}

void ResetFilter(CornerFilter& filter) { filter = CornerFilter{}; }

}  // namespace ostrevim
