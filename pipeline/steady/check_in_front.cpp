#include "steady/check_in_front.h"

#include "steady/carry_away.h"
#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace ostrevim {
namespace {

bool Overlap(const QuadCorners& a, const QuadCorners& b)
{
    // The call returns the shared area, so quads that merely touch along an edge give 0 and do not
    // count as overlapping.
    std::vector<cv::Point2f> common;
    return cv::intersectConvexConvex(std::vector<cv::Point2f>(a.begin(), a.end()),
                                     std::vector<cv::Point2f>(b.begin(), b.end()), common) > 0.0f;
}

bool OverlapsAny(const QuadCorners& corners, const std::vector<Paint>& paints)
{
    return std::any_of(paints.begin(), paints.end(), [&](const Paint& p) { return Overlap(corners, p.corners); });
}

// How far the marker's centre moved since the last frame; for one carried
// back into the picture in this frame, the desk's motion that carried it;
// nothing known for one just found.
cv::Point2f MotionOf(const SteadyTracker& tracker, const TrackedMarker& marker)
{
    if (const TrackedMarker* last = LastFrameOf(tracker, marker.id))
        return Centre(marker.corners) - Centre(last->corners);
    return marker.carried;
}

// What becomes of one marker in this frame.
enum class Verdict : uchar { Kept, LetGo, Covered };

// Whether one marker is kept, its state moved on to this frame; a held one
// let go because too little of it shows is Covered, to be looked for again.
Verdict CheckOneInFront(const SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey,
                        const SteadyFrame& frame, TrackedMarker& marker, InFrontWork& work)
{
    const bool held = marker.paint < 0;
    if (held && OverlapsAny(marker.corners, frame.matched))
        return Verdict::LetGo;  // the fresh match wins
    const cv::Point2f motion = MotionOf(tracker, marker);
    // A marker just found may have been matched on a smeared frame: its
    // first look is taken whatever its motion, and replaced by the first one
    // seen while it lies still, though something seems in front (the smeared
    // look may be what sees it there); until then it is not trusted.
    const bool still = LastFrameOf(tracker, marker.id) && cv::norm(motion) <= kMostMotionForLook;
    const bool lookAfresh = !held && still && !marker.inFront.look.empty() && !marker.inFront.lookStill;
    if (lookAfresh)
        marker.inFront.unsure = true;
    // Only a held marker is kept on its contrast.
    const InFront inFront = FindInFront(upright, grey, marker.corners, motion, marker.inFront, work, held);
    if (held && (!inFront.judged || inFront.hidden > kMostHeldHidden))
        return marker.inFront.look.empty() ? Verdict::LetGo : Verdict::Covered;
    if (held && !(inFront.likeness >= kLeastHeldLikeness && inFront.contrast >= kLeastHeldContrast))
        return Verdict::LetGo;
    const bool onItsEdges = !held && frame.edgesBorneOut[marker.paint];
    if (!held && (marker.inFront.look.empty() || lookAfresh ||
                  (still && inFront.hidden <= kMostHiddenForLook && onItsEdges)))
        KeepLook(grey, marker.corners, onItsEdges, inFront, marker.inFront, work, still);
    marker.hidden = inFront.hidden;
    HiddenInFrame(inFront.flat, marker.corners, grey.size(), marker.showFrame, marker.showAt);
    return Verdict::Kept;
}

}  // namespace

void CheckInFront(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey, SteadyFrame& frame)
{
    // Each marker is judged on its own state and the frame alone, so the
    // markers are judged in parallel, each with its own working pictures.
    const int count = static_cast<int>(frame.next.size());
    if (tracker.inFrontWork.size() < frame.next.size())
        tracker.inFrontWork.resize(frame.next.size());
    std::vector<Verdict> verdict(frame.next.size(), Verdict::LetGo);
    InParallel(cv::Range(0, count), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            verdict[i] = CheckOneInFront(tracker, upright, grey, frame, frame.next[i], tracker.inFrontWork[i]);
    });
    std::vector<TrackedMarker> kept;
    kept.reserve(frame.next.size());
    for (size_t i = 0; i < frame.next.size(); ++i)
        if (verdict[i] == Verdict::Kept)
            kept.push_back(std::move(frame.next[i]));
    // A covered marker is looked for again from the next frame (CarryAway),
    // anchored on the markers kept.
    for (size_t i = 0; i < frame.next.size(); ++i)
        if (verdict[i] == Verdict::Covered) {
            AwayMarker covered = AwayMarkerOf(frame.next[i], kept);
            covered.covered = true;
            tracker.away.push_back(std::move(covered));
        }
    frame.next.swap(kept);
}

std::vector<Paint> SteadyPaintsOf(const SteadyFrame& frame)
{
    std::vector<Paint> paints;
    paints.reserve(frame.next.size());
    const auto withInFront = [](Paint paint, const TrackedMarker& marker) {
        paint.hidden = marker.hidden;
        paint.showFrame = marker.showFrame;
        paint.showAt = marker.showAt;
        return paint;
    };
    for (const TrackedMarker& marker : frame.next)
        if (marker.paint < 0)
            paints.push_back(withInFront({marker.slot, marker.corners, true, -1}, marker));
    // A match that no marker of frame.next points to keeps a null entry and is passed on
    // unchanged.
    std::vector<const TrackedMarker*> ofPaint(frame.matched.size(), nullptr);
    for (const TrackedMarker& marker : frame.next)
        if (marker.paint >= 0)
            ofPaint[marker.paint] = &marker;
    for (size_t p = 0; p < frame.matched.size(); ++p)
        paints.push_back(ofPaint[p] ? withInFront(frame.matched[p], *ofPaint[p]) : frame.matched[p]);
    return paints;
}

}  // namespace ostrevim
