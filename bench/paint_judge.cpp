/*
 * Scores painted quads against the true marker positions, frame by frame. Judge first gives each
 * paint to at most one marker, then goes through the markers for misses, turned paints, position
 * errors and paints that linger after a marker has gone, and last counts the paints left without a
 * marker. Open gaps and corner positions are carried from frame to frame for each marker, so
 * frames must come in order of time. Result closes the gaps still open and works out the jitter.
 */
#include "paint_judge.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrevim::bench {
namespace {

constexpr double kTimeSlack = 1e-9;  // s: frame times are index / rate

cv::Point2f Centre(const scenes::Quad& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

bool Inside(const scenes::Quad& quad, cv::Point2f point)
{
    const std::vector<cv::Point2f> polygon(quad.begin(), quad.end());
    return cv::pointPolygonTest(polygon, point, false) >= 0.0;
}

// Per corner the standard deviation of its position, RMS over the corners.
void AddJitter(const std::array<std::vector<cv::Point2f>, 4>& corners, double& sum, int& count)
{
    for (const std::vector<cv::Point2f>& positions : corners) {
        // One position has no spread, so such a corner is left out of the count as well.
        if (positions.size() < 2)
            continue;
        cv::Point2d mean(0.0, 0.0);
        for (const cv::Point2f& p : positions)
            mean += cv::Point2d(p);
        mean *= 1.0 / positions.size();
        double variance = 0.0;
        for (const cv::Point2f& p : positions) {
            const cv::Point2d d = cv::Point2d(p) - mean;
            variance += d.dot(d);
        }
        // Adds the variance, not its root; Result takes the root of the mean over all corners.
        // Positions (0, 0) and (2, 0) have their mean at (1, 0) and add 1.
        sum += variance / positions.size();
        ++count;
    }
}

}  // namespace

// Tries the four cyclic orders of the paint's corners and keeps the one nearest the truth. Shift 0
// means the paint is the right way round; shift 1 means its corner 1 lies on the truth's corner 0.
// With each corner 2 pixels off, the sum is 16 and rms is 2.
Fit BestFit(const scenes::Quad& paint, const scenes::Quad& truth)
{
    Fit best{std::numeric_limits<double>::infinity(), 0};
    for (int shift = 0; shift < 4; ++shift) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            const cv::Point2f d = paint[(k + shift) % 4] - truth[k];
            sum += d.dot(d);
        }
        const double rms = std::sqrt(sum / 4.0);
        if (rms < best.rms)
            best = {rms, shift};
    }
    return best;
}

const scenes::Quad& PaintJudge::TruthOf(const scenes::SequenceMarker& marker) const
{
    return truth_ == Truth::Field ? marker.field : marker.border;
}

// Ends a marker's run of missed frames, if there is one, and is harmless to call when there is
// none. frame is the first frame after the gap: a gap of 3 closed at frame 10 is listed as frames
// 7-9. The tally is passed in so that Result can close gaps on a copy.
void PaintJudge::CloseGap(PaintTally& tally, MarkerRun& run, int frame, std::vector<std::string>* events) const
{
    if (run.gap == 0)
        return;
    ++tally.gaps;
    tally.longestGap = std::max(tally.longestGap, run.gap);
    if (events && listEvents_)
        events->push_back("frames " + std::to_string(frame - run.gap) + "-" + std::to_string(frame - 1) +
                          ": marker " + std::to_string(run.marker) + " in view, not painted");
    run.gap = 0;
}

void PaintJudge::Note(const scenes::SequenceFrame& frame, const std::string& what)
{
    if (listEvents_)
        events_.push_back("frame " + std::to_string(frame.index) + ": " + what);
}

namespace {

std::string Describe(const PaintedQuad& paint)
{
    const cv::Point2f c = Centre(paint.corners);
    return "slot " + std::to_string(paint.slot) + " at " + std::to_string(cvRound(c.x)) + "," +
           std::to_string(cvRound(c.y)) + (paint.tracked ? " (tracked)" : "");
}

}  // namespace

void PaintJudge::Judge(const std::vector<PaintedQuad>& paints, const scenes::SequenceFrame& frame)
{
    const std::vector<scenes::SequenceMarker>& markers = frame.markers;
    // The first frame fixes the number of markers. Later frames must list the same markers in the
    // same order, since each run is found by index.
    if (runs_.empty()) {
        runs_.resize(markers.size());
        for (size_t i = 0; i < markers.size(); ++i) {
            runs_[i].first = TruthOf(markers[i]);
            runs_[i].marker = static_cast<int>(i);
        }
    }
    ++tally_.frames;

    std::vector<std::vector<size_t>> assigned(markers.size());
    std::vector<bool> nowhere(paints.size(), false);
    for (size_t p = 0; p < paints.size(); ++p) {
        tally_.tracked += paints[p].tracked;
        const cv::Point2f centre = Centre(paints[p].corners);
        double nearest = std::numeric_limits<double>::infinity();
        int to = -1;
        for (size_t i = 0; i < markers.size(); ++i) {
            const cv::Point2f truthCentre = Centre(TruthOf(markers[i]));
            // Two markers may share a slot, so the slot alone does not decide: the paint must
            // cover the marker's true centre, and the nearest such centre wins.
            if (markers[i].slot != paints[p].slot || !Inside(paints[p].corners, truthCentre))
                continue;
            const double d = cv::norm(truthCentre - centre);
            if (d < nearest) {
                nearest = d;
                to = static_cast<int>(i);
            }
        }
        if (to >= 0)
            assigned[to].push_back(p);
        else
            nowhere[p] = true;
    }

    for (size_t i = 0; i < markers.size(); ++i) {
        const scenes::SequenceMarker& m = markers[i];
        const scenes::Quad& quad = TruthOf(m);
        MarkerRun& run = runs_[i];
        if (m.partlyInView)
            run.lastPartlyInView = frame.time;
        // Exact comparison with the first frame: a marker that has moved once stays out of the
        // jitter, even if it comes back.
        run.still = run.still && quad == run.first;
        tally_.inView += m.inView;

        // For a marker wholly out of view, unassigned paints of its slot are taken as its old
        // paint still being held. They are tolerated for kHeldAfterGone after it was last partly
        // in view, and counted once per frame after that.
        if (!m.partlyInView) {
            bool held = !assigned[i].empty();
            for (size_t p = 0; p < paints.size(); ++p)
                if (nowhere[p] && paints[p].slot == m.slot) {
                    held = true;
                    nowhere[p] = false;  // held, not wrong
                }
            if (held && frame.time - run.lastPartlyInView > kHeldAfterGone + kTimeSlack) {
                ++tally_.heldAfterGone;
                Note(frame, "marker " + std::to_string(i) + " painted after it left");
            }
            CloseGap(tally_, run, frame.index, &events_);
            continue;
        }
        if (assigned[i].empty()) {
            // Only a marker wholly in view counts as missed. One partly in view may go unpainted,
            // and that ends the gap.
            if (m.inView)
                ++tally_.missed, ++run.gap;
            else
                CloseGap(tally_, run, frame.index, &events_);
            continue;
        }
        CloseGap(tally_, run, frame.index, &events_);
        if (assigned[i].size() > 1)
            Note(frame, std::to_string(assigned[i].size()) + " paints on marker " + std::to_string(i));
        tally_.extra += static_cast<int>(assigned[i].size()) - 1;
        Fit best{std::numeric_limits<double>::infinity(), 0};
        size_t bestPaint = assigned[i][0];
        for (size_t p : assigned[i]) {
            const Fit fit = BestFit(paints[p].corners, quad);
            // A turned paint counts both as turned and as wrong, though it lies on the right
            // marker.
            if (fit.shift != 0) {
                ++tally_.turned, ++tally_.wrong;
                Note(frame, Describe(paints[p]) + " on marker " + std::to_string(i) + ", turned");
            }
            // With several paints on one marker, only the best fitting one enters the error and
            // the jitter.
            if (fit.rms < best.rms) {
                best = fit;
                bestPaint = p;
            }
        }
        tally_.errorSum += best.rms;
        ++tally_.errorCount;
        // Stored in the truth's corner order, so a paint whose corner order turns between frames
        // does not pass for a jump in position.
        for (int k = 0; k < 4; ++k)
            run.corners[k].push_back(paints[bestPaint].corners[(k + best.shift) % 4]);
    }
    for (size_t p = 0; p < paints.size(); ++p)
        if (nowhere[p]) {
            ++tally_.wrong;
            Note(frame, Describe(paints[p]) + " on no marker of its slot");
        }
}

PaintTally PaintJudge::Result() const
{
    // Works on copies, so it can be called between frames without ending a gap that is still
    // running.
    PaintTally tally = tally_;
    std::vector<MarkerRun> runs = runs_;
    double sum = 0.0;
    int count = 0;
    for (MarkerRun& run : runs) {
        CloseGap(tally, run, 0, nullptr);
        if (run.still)
            AddJitter(run.corners, sum, count);
    }
    // -1 says that no marker standing still was painted often enough to measure, as 0 would mean
    // perfectly steady.
    tally.jitter = count ? std::sqrt(sum / count) : -1.0;
    return tally;
}

}  // namespace ostrevim::bench
