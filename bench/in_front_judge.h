#pragma once

// What a method leaves showing the frame inside each painted field, judged
// against the true mask of what lies in front (the scene library's hands and
// pens): how well the two agree where something is in front, how much of a
// field is left unpainted where nothing is, and which markers with half or
// more of the field in plain view go unpainted.

#include "scenes/sequences.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace ostrevim::bench {

// One paint, with where it leaves the frame showing (CV_8U over `at`, above
// 127: the frame shows; empty: nowhere).
struct PaintShowing {
    int slot = 0;
    scenes::Quad corners;
    cv::Mat showFrame;
    cv::Rect at;
};

struct InFrontTally {
    std::vector<double> handIou, penIou;  // per painted marker-frame with that in front
    double unpaintedSum = 0.0;            // share of the field wrongly left showing, where nothing is in front
    double unpaintedWorst = 0.0;
    int unpaintedCount = 0;
    int halfVisible = 0;          // marker-frames wholly in view with half or more of the field visible
    int halfVisibleUnpainted = 0;  // of those, with no paint

    static double Mean(const std::vector<double>& v);
    static double Tenth(std::vector<double> v);  // the 10th percentile
};

// Which marker a hand covers and which a pen crosses, by index, in the
// in-front sequence; the others have nothing in front.
enum class InFrontOf { Nothing, Hand, Pen };
InFrontOf WhatIsInFront(size_t marker);

// Marker-frames left unpainted over this share of the field where nothing
// is in front are named by `--list`.
constexpr double kListedUnpainted = 0.05;

class InFrontJudge {
public:
    // listEvents: keep a line for every marker-frame over kListedUnpainted, and
    // for every one with half or more visible left unpainted.
    explicit InFrontJudge(bool listEvents = false) : listEvents_(listEvents) {}
    void Judge(const std::vector<PaintShowing>& paints, const scenes::SequenceFrame& frame);
    const InFrontTally& Result() const { return tally_; }
    const std::vector<std::string>& Events() const { return events_; }

private:
    InFrontTally tally_;
    std::vector<std::string> events_;
    bool listEvents_;
};

}  // namespace ostrevim::bench
