#include "steady/hold_with_desk.h"

#include "steady/desk_motion.h"
#include "steady/follow_marker.h"
#include "steady/marker_appearance.h"
#include "steady/refine_corners.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>

namespace ostrevim {
namespace {

// Pixels: a held quad further than this from the desk's place may have been
// dragged (a little every frame adds up), or has moved on its own; a matched
// one this far off has a corner on something in front (its filter smooths
// whatever is nearer).
constexpr double kMostHeldApart = 0.5;
constexpr double kMostMatchedApart = 3.0;
// A held quad whose flow may have been led astray (something lay in front of
// it) stays with the desk unless its own place looks this much more like the
// marker: the flow must show that it moved on its own. Otherwise the better
// look wins.
constexpr double kOwnMotionLead = 0.1;
constexpr size_t kLeastOthers = 2;
constexpr double kStepReach = 1.0;  // px: markers on the desk move this alike from frame to frame

double Apart(const QuadCorners& a, const QuadCorners& b)
{
    double most = 0.0;
    for (size_t k = 0; k < 4; ++k)
        most = std::max(most, cv::norm(a[k] - b[k]));
    return most;
}

bool OnPaper(const std::vector<cv::Point2f>& paper, const QuadCorners& corners)
{
    std::vector<cv::Point2f> common;
    return cv::intersectConvexConvex(paper, std::vector<cv::Point2f>(corners.begin(), corners.end()), common) > 0.0f;
}

// How the desk moved since the last frame, from the markers other than
// `marker` matched now and painted then: those that moved alike (their
// centres by the same shift, within kStepReach), most of them and two at
// least; a turn, a scale and a shift fitted to their corners. A marker slid
// along the desk is left out; with two markers that disagree nothing is
// told. So is a sheet lying on the marker's paper: slowing down as it creeps
// over it, it moves within kStepReach of the desk and would take the desk's
// place along with the flow it drags.
std::optional<cv::Matx33d> DeskStep(const SteadyTracker& tracker, const SteadyFrame& frame,
                                    const TrackedMarker& marker)
{
    const std::vector<cv::Point2f> paper = PaperOf(marker.corners);
    std::vector<QuadCorners> then, now;
    std::vector<cv::Point2f> shifts;
    for (const TrackedMarker& other : frame.next)
        if (other.id != marker.id && other.paint >= 0 && !OnPaper(paper, other.corners))
            if (const TrackedMarker* was = LastFrameOf(tracker, other.id)) {
                then.push_back(was->corners);
                now.push_back(other.corners);
                shifts.push_back(Centre(other.corners) - Centre(was->corners));
            }
    std::vector<size_t> alike;
    for (size_t i = 0; i < shifts.size(); ++i) {
        std::vector<size_t> withI;
        for (size_t j = 0; j < shifts.size(); ++j)
            if (cv::norm(shifts[j] - shifts[i]) <= kStepReach)
                withI.push_back(j);
        if (withI.size() > alike.size())
            alike.swap(withI);
    }
    if (alike.size() < kLeastOthers || 2 * alike.size() <= shifts.size())
        return std::nullopt;
    std::vector<cv::Point2f> from, to;
    for (size_t i : alike) {
        from.insert(from.end(), then[i].begin(), then[i].end());
        to.insert(to.end(), now[i].begin(), now[i].end());
    }
    const cv::Mat m = cv::estimateAffinePartial2D(from, to, cv::noArray(), cv::LMEDS);
    if (m.empty())
        return std::nullopt;
    return cv::Matx33d(m.at<double>(0, 0), m.at<double>(0, 1), m.at<double>(0, 2), m.at<double>(1, 0),
                       m.at<double>(1, 1), m.at<double>(1, 2), 0.0, 0.0, 1.0);
}

// Whether a marker matched in this frame lies on the paper around a quad.
bool NearAnotherMatch(const QuadCorners& corners, int id, const SteadyFrame& frame)
{
    const std::vector<cv::Point2f> paper = PaperOf(corners);
    for (const TrackedMarker& other : frame.next)
        if (other.id != id && other.paint >= 0 && OnPaper(paper, other.corners))
            return true;
    return false;
}

}  // namespace

void HoldWithDesk(const SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame)
{
    // Every marker judged on the frame as the earlier stages left it, then moved.
    std::vector<std::optional<QuadCorners>> moved(frame.next.size());
    for (size_t i = 0; i < frame.next.size(); ++i) {
        const TrackedMarker& marker = frame.next[i];
        const TrackedMarker* before = LastFrameOf(tracker, marker.id);
        const bool held = marker.paint < 0;
        if (!before || marker.appearance.empty() || (!held && frame.edgesBorneOut[marker.paint]))
            continue;  // nothing to go by, or the edges bear the match out
        const auto motion = DeskStep(tracker, frame, marker);
        if (!motion)
            continue;
        QuadCorners onDesk = Moved(*motion, before->corners);
        if (const auto refined = RefinedCorners(grey, onDesk); refined && Apart(*refined, onDesk) <= kMostHeldApart)
            onDesk = *refined;
        if (Apart(marker.corners, onDesk) <= (held ? kMostHeldApart : kMostMatchedApart) ||
            !WhollyInside(onDesk, grey.size()))
            continue;
        const double own = LikenessAt(grey, marker.corners, marker.appearance);
        const double desk = LikenessAt(grey, onDesk, marker.appearance);
        // Under another sheet the desk's place is kept whatever the look:
        // the sheet covers more of the desk's place than of where it drags
        // the flow, so the dragged place comes to look more like the marker.
        if (held && NearAnotherMatch(before->corners, marker.id, frame)) {
            moved[i] = onDesk;
            continue;
        }
        const bool flowSuspect = held && before->hidden > 0.0;
        if (!(flowSuspect ? own > desk + kOwnMotionLead : own >= desk))
            moved[i] = onDesk;
    }
    for (size_t i = 0; i < frame.next.size(); ++i) {
        if (!moved[i])
            continue;
        TrackedMarker& marker = frame.next[i];
        marker.corners = *moved[i];
        if (marker.paint >= 0)
            frame.matched[marker.paint].corners = *moved[i];
    }
}

}  // namespace ostrevim
