/*
 * Scores each paint of a frame against the true markers through two separate lookups. The first
 * takes the marker of any slot under the paint's centre and decides away, faint and near black;
 * the second takes the paint's own marker by slot and measures corner error and spill over other
 * markers. Both add to one tally, and optionally to an event list, that runs on from frame to
 * frame and is not reset, so each run needs its own judge.
 */
#include "held_judge.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

namespace ostrevim::bench {
namespace {

cv::Point2f Centre(const scenes::Quad& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

std::vector<cv::Point2f> Polygon(const scenes::Quad& q) { return {q.begin(), q.end()}; }

// Without distance measuring the test gives 1, 0 or -1, so a point exactly on the edge counts as
// inside.
bool Inside(const scenes::Quad& q, cv::Point2f p) { return cv::pointPolygonTest(Polygon(q), p, false) >= 0.0; }

std::vector<cv::Point> Outline(const scenes::Quad& q)
{
    std::vector<cv::Point> outline;
    for (const cv::Point2f& p : q)
        outline.emplace_back(cvRound(p.x), cvRound(p.y));
    return outline;
}

// The share of marker's field, where nothing lies in front of it, that the paint covers.
double ShareUnder(const scenes::Quad& paint, const scenes::SequenceMarker& marker, const cv::Mat& inFront)
{
    std::vector<cv::Point2f> common;
    // The exact polygons are tried first, so pairs that do not touch skip the drawing of masks.
    if (cv::intersectConvexConvex(Polygon(paint), Polygon(marker.field), common) <= 0.0f)
        return 0.0;
    // Clipped to the frame because the box also cuts a region out of inFront, which must not reach
    // past that mask.
    const cv::Rect box = cv::boundingRect(Outline(marker.field)) & cv::Rect(cv::Point(0, 0), scenes::kSequenceSize);
    if (box.empty())
        return 0.0;
    cv::Mat field = cv::Mat::zeros(box.size(), CV_8UC1), under = cv::Mat::zeros(box.size(), CV_8UC1);
    // The offset moves frame coordinates into the box's own: with the box at (300, 200), point
    // (310, 205) is drawn at (10, 5).
    cv::fillPoly(field, std::vector<std::vector<cv::Point>>{Outline(marker.field)}, cv::Scalar(255), cv::LINE_8, 0,
                 -box.tl());
    if (!inFront.empty() && marker.hidden > 0.0)  // what lies in front of it (nothing in front of the slid sheet)
        field.setTo(0, inFront(box));
    cv::fillPoly(under, std::vector<std::vector<cv::Point>>{Outline(paint)}, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
    const int visible = cv::countNonZero(field);
    // A field covered completely has no visible pixels to divide by.
    if (visible == 0)
        return 0.0;
    // Only visible field pixels count: 10 painted out of 400 visible give 0.025, above kOverShare.
    cv::bitwise_and(under, field, under);
    return cv::countNonZero(under) / static_cast<double>(visible);
}

}  // namespace

void HeldJudge::Judge(const std::vector<PaintedQuad>& paints, const scenes::SequenceFrame& frame)
{
    const auto note = [&](const std::string& what) {
        if (listEvents_)
            events_.push_back("frame " + std::to_string(frame.index) + ": " + what);
    };
    for (const PaintedQuad& paint : paints) {
        const cv::Point2f centre = Centre(paint.corners);
        const scenes::SequenceMarker* under = nullptr;
        // Where several borders hold the centre, the marker with the nearest border centre is
        // taken.
        for (const scenes::SequenceMarker& m : frame.markers)
            if (m.partlyInView && Inside(m.border, centre) &&
                (!under || cv::norm(Centre(m.border) - centre) < cv::norm(Centre(under->border) - centre)))
                under = &m;
        const std::string kind = paint.tracked ? "held" : "matched";
        if (!under) {
            ++tally_.away;
            note(kind + " paint of slot " + std::to_string(paint.slot) + " away from every marker");
        } else if (under->shown < kFaint) {
            ++tally_.faint;
            note(kind + " paint of slot " + std::to_string(paint.slot) + " on a marker showing " +
                 std::to_string(under->shown));
        }
        // Tested apart from the chain above, so the tallies can overlap: a marker showing 0.01
        // counts as faint and near black, one showing 0.05 as near black only.
        if (under && under->shown <= kNearBlack)
            ++tally_.nearBlack;

        // The marker count stands for "none found", being one past the last index.
        size_t best = frame.markers.size();
        for (size_t i = 0; i < frame.markers.size(); ++i) {
            const scenes::SequenceMarker& m = frame.markers[i];
            // The test runs the other way from the first lookup: here the marker's centre must lie
            // inside the paint.
            if (m.slot == paint.slot && Inside(paint.corners, Centre(m.field)) &&
                (best == frame.markers.size() ||
                 cv::norm(Centre(m.field) - centre) < cv::norm(Centre(frame.markers[best].field) - centre)))
                best = i;
        }
        if (best == frame.markers.size())
            continue;
        const scenes::Quad& truth = truth_ == Truth::Field ? frame.markers[best].field : frame.markers[best].border;
        const Fit fit = BestFit(paint.corners, truth);
        double farthest = 0.0;
        // The fit's shift pairs corners cyclically, so a paint whose corners start elsewhere is
        // not penalised: with shift 1, true corner 3 is compared with painted corner 0.
        for (int k = 0; k < 4; ++k)
            farthest = std::max(farthest, cv::norm(paint.corners[(k + fit.shift) % 4] - truth[k]));
        tally_.worstCorner = std::max(tally_.worstCorner, farthest);
        if (farthest > kAstray) {
            ++tally_.astray;
            char text[96];
            std::snprintf(text, sizeof text, "%s paint on marker %zu, a corner %.1f px off", kind.c_str(), best,
                          farthest);
            note(text);
        }
        double most = 0.0;
        // Takes the worst single neighbour, not the sum: shares of 0.005 and 0.03 give 0.03 and
        // count the paint once.
        for (size_t i = 0; i < frame.markers.size(); ++i)
            if (i != best && frame.markers[i].partlyInView)
                most = std::max(most, ShareUnder(paint.corners, frame.markers[i], frame.inFront));
        tally_.worstOver = std::max(tally_.worstOver, most);
        if (most > kOverShare) {
            ++tally_.over;
            note(kind + " paint on marker " + std::to_string(best) + " over " + std::to_string(100.0 * most) +
                 " % of another");
        }
    }
}

}  // namespace ostrevim::bench
