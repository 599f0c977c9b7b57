/*
 * Measures, for each marker in view, how well a paint leaves free what lies in front of the
 * marker. The pixels the paint lets show are compared with the frame's true mask, both cut to the
 * marker's field and held in the coordinates of the field's box. Overlap scores go to the pen or
 * hand list, and gaps in the paint over clear field are summed separately. A marker without a
 * paint is only counted, and only when at least half of it is visible.
 */
#include "in_front_judge.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ostrevim::bench {
namespace {

// The field's edge is left out of the share left unpainted: the paint's own
// edge pixels blend with the frame.
constexpr int kEdge = 2;

cv::Point2f Centre(const scenes::Quad& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

bool Inside(const scenes::Quad& q, cv::Point2f p)
{
    return cv::pointPolygonTest(std::vector<cv::Point2f>(q.begin(), q.end()), p, false) >= 0.0;
}

}  // namespace

double InFrontTally::Mean(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x;
    // No values give 0, not a division by zero.
    return v.empty() ? 0.0 : sum / v.size();
}

// Taken by value because sorting reorders it.
double InFrontTally::Tenth(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    // The lowest tenth's upper end, without interpolation: 25 values give index 2, the third
    // smallest, and fewer than ten give the smallest.
    return v[v.size() / 10];
}

InFrontOf WhatIsInFront(size_t marker)
{
    // Goes by the marker's position in the frame's list, not by its slot, so it depends on the
    // order in which the sequence lists its markers.
    return marker == 0 || marker == 2 ? InFrontOf::Hand : marker == 1 ? InFrontOf::Pen : InFrontOf::Nothing;
}

void InFrontJudge::Judge(const std::vector<PaintShowing>& paints, const scenes::SequenceFrame& frame)
{
    const cv::Rect picture(cv::Point(0, 0), frame.frame.size());
    for (size_t i = 0; i < frame.markers.size(); ++i) {
        const scenes::SequenceMarker& m = frame.markers[i];
        if (!m.inView)
            continue;
        const PaintShowing* paint = nullptr;
        // The search does not stop at a match, so with several fitting paints the last one is
        // judged.
        for (const PaintShowing& p : paints)
            if (p.slot == m.slot && Inside(p.corners, Centre(m.field)))
                paint = &p;
        // Exactly half hidden still counts as half visible; the flag adds 0 or 1 to the tallies.
        const bool halfVisible = m.hidden <= 0.5;
        tally_.halfVisible += halfVisible;
        if (!paint) {
            tally_.halfVisibleUnpainted += halfVisible;
            if (halfVisible && listEvents_) {
                char line[128];
                std::snprintf(line, sizeof line, "frame %d: marker %zu not painted, %.0f %% of its field visible",
                              frame.index, i, 100.0 * (1.0 - m.hidden));
                if (m.shown < 1.0)  // dissolved or faded: the field in view, the marker less so
                    std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), ", %.0f %% of it shown",
                                  100.0 * m.shown);
                events_.push_back(line);
            }
            continue;
        }
        // The true field, what lies in front of it, and what the paint leaves showing, over the field's box.
        std::vector<cv::Point> outline;
        for (const cv::Point2f& p : m.field)
            outline.emplace_back(cvRound(p.x), cvRound(p.y));
        // Clipping to the picture keeps the region cut from inFront within that mask.
        const cv::Rect box = cv::boundingRect(outline) & picture;
        cv::Mat field = cv::Mat::zeros(box.size(), CV_8UC1);
        cv::fillPoly(field, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
        // Both start at zero, so field pixels outside the paint's rectangle, or all of them when
        // showFrame is empty, count as not showing.
        cv::Mat truth = cv::Mat::zeros(box.size(), CV_8UC1), shown = cv::Mat::zeros(box.size(), CV_8UC1);
        if (!frame.inFront.empty())
            cv::bitwise_and(frame.inFront(box), field, truth);
        // The overlap is in frame coordinates and is shifted once for each mask: with the paint at
        // (100, 50) and the box at (110, 40), it starts at (10, 0) in showFrame and (0, 10) in
        // shown.
        const cv::Rect common = paint->at & box;
        if (!paint->showFrame.empty() && !common.empty())
            cv::threshold(paint->showFrame(common - paint->at.tl()), shown(common - box.tl()), 127, 255,
                          cv::THRESH_BINARY);
        cv::bitwise_and(shown, field, shown);
        const int inFront = cv::countNonZero(truth);
        // With something truly in front, the union below cannot be empty. With 300 true pixels,
        // 200 shown and 150 shared, the union is 350 and the score about 0.43.
        if (inFront > 0) {
            cv::Mat both, either;
            cv::bitwise_and(truth, shown, both);
            cv::bitwise_or(truth, shown, either);
            const double iou = cv::countNonZero(both) / static_cast<double>(cv::countNonZero(either));
            (WhatIsInFront(i) == InFrontOf::Pen ? tally_.penIou : tally_.handIou).push_back(iou);
        }
        // Where nothing is in front (a few pixels from what is, and from the field's edge), nothing should show.
        cv::Mat clear, near;
        // The empty kernel means 3 by 3, so kEdge iterations reach two pixels.
        cv::erode(field, clear, cv::Mat(), cv::Point(-1, -1), kEdge);
        cv::dilate(truth, near, cv::Mat(), cv::Point(-1, -1), kEdge);
        cv::bitwise_and(clear, ~near, clear);
        const int clearCount = cv::countNonZero(clear);
        // A field that is tiny or nearly covered may keep no clear pixels; it then adds nothing to
        // the sum or its count.
        if (clearCount > 0) {
            // Overwrites shown, so the overlap score has to be taken before this.
            cv::bitwise_and(shown, clear, shown);
            const double share = cv::countNonZero(shown) / static_cast<double>(clearCount);
            tally_.unpaintedSum += share;
            tally_.unpaintedWorst = std::max(tally_.unpaintedWorst, share);
            ++tally_.unpaintedCount;
            if (listEvents_ && share > kListedUnpainted) {
                char line[128];
                std::snprintf(line, sizeof line,
                              "frame %d: marker %zu, %.1f %% of the field left unpainted where nothing is in front",
                              frame.index, i, 100.0 * share);
                events_.push_back(line);
            }
        }
    }
}

}  // namespace ostrevim::bench
