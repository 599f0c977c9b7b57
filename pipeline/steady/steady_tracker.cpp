#include "steady/steady_tracker.h"

#include "steady/desk_motion.h"
#include "steady/follow_marker.h"
#include "steady/marker_appearance.h"
#include "steady/one_paint_per_marker.h"
#include "steady/refine_corners.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace ostrevim {
namespace {

// A match is the marker painted in the last frame when its centre lies
// within this share of that marker's size of the last one's.
constexpr double kSameMarkerReach = 0.75;
// A marker matched again after being held by the flow keeps its filter when
// every corner is still within this many pixels of the filter's last corners
// (a still marker missed for a frame or two); otherwise the match is taken
// as it is, and the filter starts afresh from it.
constexpr double kResumeReach = 1.0;

cv::Point2f Centre(const QuadCorners& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

double Size(const QuadCorners& q)
{
    return std::sqrt(std::abs(cv::contourArea(std::vector<cv::Point2f>(q.begin(), q.end()))));
}

// For each tracked marker, the index of the detected paint that is that
// marker again, or -1: nearest pairs first, one paint per marker.
std::vector<int> PairWithMarkers(const std::vector<TrackedMarker>& markers, const std::vector<Paint>& paints)
{
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t t = 0; t < markers.size(); ++t) {
        const double reach = kSameMarkerReach * Size(markers[t].corners);
        for (size_t p = 0; p < paints.size(); ++p) {
            const double apart = cv::norm(Centre(paints[p].corners) - Centre(markers[t].corners));
            if (paints[p].slot == markers[t].slot && apart <= reach)
                pairs.emplace_back(apart, t, p);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> paintOf(markers.size(), -1);
    std::vector<bool> taken(paints.size(), false);
    for (const auto& [apart, t, p] : pairs) {
        if (paintOf[t] >= 0 || taken[p])
            continue;
        paintOf[t] = static_cast<int>(p);
        taken[p] = true;
    }
    return paintOf;
}

bool Near(const QuadCorners& a, const QuadCorners& b, double reach)
{
    for (size_t k = 0; k < 4; ++k)
        if (cv::norm(a[k] - b[k]) > reach)
            return false;
    return true;
}

// Whether b's corners lie nearest a's in the same order, not turned by a
// quarter or half turn (a symmetric pattern matched in another turn).
bool SameTurn(const QuadCorners& a, const QuadCorners& b)
{
    const auto apart = [&](size_t shift) {
        double sum = 0.0;
        for (size_t k = 0; k < 4; ++k)
            sum += cv::norm(a[k] - b[(k + shift) % 4]);
        return sum;
    };
    return apart(0) <= std::min({apart(1), apart(2), apart(3)});
}

bool OnAnyOf(const QuadCorners& corners, const std::vector<Paint>& paints)
{
    for (const Paint& paint : paints)
        if (OnOneMarker(corners, paint.corners))
            return true;
    return false;
}

bool WhollyInside(const QuadCorners& q, cv::Size size)
{
    for (const cv::Point2f& p : q)
        if (!(p.x >= 0.0f && p.y >= 0.0f && p.x <= size.width - 1.0f && p.y <= size.height - 1.0f))
            return false;
    return true;
}

int MostAwayFrames(const SteadyTracker& tracker)
{
    return std::max(1, static_cast<int>(std::lround(kMostAwaySeconds * tracker.frameRate)));
}

// Markers that were away, or lost this frame on their way out of the picture
// (`leaving`, at their last corners), carried to this frame by the desk's
// motion. Each one wholly back in the picture is painted where its look is
// borne out (appended to held and to next); the others stay away a while.
// Nothing is carried without the desk's motion, and a marker a paint
// already lies on is that paint's.
void CarryAway(SteadyTracker& tracker, const cv::Mat& grey, const std::optional<cv::Matx33d>& motion,
               std::vector<AwayMarker> leaving, const std::vector<Paint>& paints, std::vector<Paint>& held,
               std::vector<TrackedMarker>& next)
{
    std::vector<AwayMarker> away = std::move(leaving);
    away.insert(away.end(), tracker.away.begin(), tracker.away.end());
    tracker.away.clear();
    if (!motion)
        return;
    for (AwayMarker& marker : away) {
        const QuadCorners carried = Moved(*motion, marker.corners);
        marker.motion = Centre(carried) - Centre(marker.corners);
        marker.corners = carried;
        if (++marker.frames > MostAwayFrames(tracker) || OnAnyOf(carried, paints) || OnAnyOf(carried, held))
            continue;
        if (!WhollyInside(carried, grey.size())) {
            tracker.away.push_back(marker);
            continue;
        }
        const auto found = FindByAppearance(grey, carried, marker.appearance, marker.motion);
        if (!found || found->likeness < kLeastLikeness || OnAnyOf(found->corners, paints)) {
            if (++marker.framesInView < MostHeldFrames(tracker))
                tracker.away.push_back(marker);
            continue;
        }
        TrackedMarker back;
        back.slot = marker.slot;
        back.corners = found->corners;
        if (const auto refined = RefinedCorners(grey, back.corners))
            back.corners = *refined;
        back.heldFrames = 1;
        back.appearance = marker.appearance;
        held.push_back({back.slot, back.corners, true, -1});
        next.push_back(back);
    }
}

}  // namespace

SteadyTracker MakeSteadyTracker(double frameRate)
{
    SteadyTracker tracker;
    if (std::isfinite(frameRate) && frameRate >= 1.0 && frameRate <= 1000.0)
        tracker.frameRate = frameRate;
    return tracker;
}

void ClearTracker(SteadyTracker& tracker)
{
    tracker.markers.clear();
    tracker.away.clear();
    tracker.previousGrey.release();
}

int MostHeldFrames(const SteadyTracker& tracker)
{
    return std::max(1, static_cast<int>(std::lround(kMostHoldSeconds * tracker.frameRate)));
}

std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& grey, const SquareList& squares,
                                const std::vector<SquareMatch>& matches)
{
    std::vector<Paint> paints = PaintsOfMatches(squares, matches);
    RefineCorners(grey, paints);
    OnePaintPerMarker(paints, matches);

    const std::vector<int> paintOf = PairWithMarkers(tracker.markers, paints);
    std::vector<bool> paired(paints.size(), false);
    std::vector<TrackedMarker> next;
    std::vector<Paint> held;
    std::vector<QuadCorners> before, after;  // markers painted in both frames
    std::vector<AwayMarker> leaving;
    for (size_t t = 0; t < tracker.markers.size(); ++t) {
        TrackedMarker marker = tracker.markers[t];
        if (paintOf[t] >= 0) {
            Paint& paint = paints[paintOf[t]];
            paired[paintOf[t]] = true;
            if (marker.heldFrames > 0 && !Near(paint.corners, marker.filter.value, kResumeReach))
                ResetFilter(marker.filter);  // the match wins over the flow's estimate
            if (!SameTurn(paint.corners, marker.corners))
                ResetFilter(marker.filter);  // corner k is no longer the same corner
            paint.corners = FilterCorners(marker.filter, paint.corners, tracker.frameRate);
            before.push_back(marker.corners);
            after.push_back(paint.corners);
            marker.corners = paint.corners;
            marker.heldFrames = 0;
            TakeAppearance(grey, marker.corners, marker.appearance);
            next.push_back(marker);
            continue;
        }
        const auto followed = marker.heldFrames < MostHeldFrames(tracker)
                                  ? FollowMarker(tracker.previousGrey, grey, marker.corners)
                                  : std::nullopt;
        // A fresh match always wins, and two followed quads that meet on one
        // marker paint once.
        if (!followed || OnAnyOf(*followed, paints) || OnAnyOf(*followed, held)) {
            if (!followed && !marker.appearance.empty())
                leaving.push_back({marker.slot, marker.corners, {}, marker.appearance, 0, 0});
            continue;
        }
        before.push_back(marker.corners);
        after.push_back(*followed);
        marker.corners = *followed;
        if (const auto refined = RefinedCorners(grey, marker.corners))  // the flow's drift taken out
            marker.corners = *refined;
        ++marker.heldFrames;
        held.push_back({marker.slot, marker.corners, true, -1});
        next.push_back(marker);
    }
    for (size_t p = 0; p < paints.size(); ++p) {
        if (paired[p])
            continue;
        TrackedMarker marker;
        marker.slot = paints[p].slot;
        marker.corners = FilterCorners(marker.filter, paints[p].corners, tracker.frameRate);
        TakeAppearance(grey, marker.corners, marker.appearance);
        next.push_back(marker);
    }

    // Only those on their way out are kept away: one lost in the picture is let go.
    const std::optional<cv::Matx33d> motion = DeskMotion(before, after);
    std::vector<AwayMarker> out;
    for (AwayMarker& marker : leaving)
        if (motion && !WhollyInside(Moved(*motion, marker.corners), grey.size()))
            out.push_back(std::move(marker));
    CarryAway(tracker, grey, motion, std::move(out), paints, held, next);

    tracker.markers.swap(next);
    if (tracker.markers.empty())
        tracker.previousGrey.release();
    else
        grey.copyTo(tracker.previousGrey);
    paints.insert(paints.end(), held.begin(), held.end());
    return paints;
}

}  // namespace ostrevim
