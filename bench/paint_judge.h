#pragma once

// Paints judged against a sequence's ground truth, frame after frame: where
// each paint lies against the true corners, which markers in view were not
// painted, what was painted after its marker had left, and what was painted
// twice or wrongly.

#include "scenes/sequences.h"

#include <array>
#include <string>
#include <vector>

namespace ostrevim::bench {

// One paint a method puts on a frame: the slot's picture over corners, which
// are in pairing order (where the picture's top left, bottom left, bottom
// right and top right land). tracked: held without a detection in this frame.
struct PaintedQuad {
    int slot = 0;
    scenes::Quad corners;
    bool tracked = false;
};

// Which of a marker's quads the paints are judged against: the field (our
// pipeline paints over it) or the black border's outer corners (what ArUco
// finds on its twin).
enum class Truth { Field, Border };

// A paint may stay this long once its marker has wholly left the picture.
constexpr double kHeldAfterGone = 0.3;  // s

struct PaintTally {
    int frames = 0;
    int inView = 0;  // marker-frames wholly in view
    double errorSum = 0.0;  // RMS corner distance of each painted marker's best paint
    int errorCount = 0;
    int missed = 0, gaps = 0, longestGap = 0;  // frames in view but not painted
    int heldAfterGone = 0;  // marker-frames painted more than kHeldAfterGone after it wholly left
    int extra = 0;          // paints beyond one per marker and frame
    int wrong = 0;          // paints on no marker of their slot, or on one but turned
    int turned = 0;         // of those, turned
    int tracked = 0;        // paints marked tracked
    double jitter = -1.0;   // px, over the markers that stood still; negative: none did

    double Error() const { return errorCount ? errorSum / errorCount : 0.0; }
};

// The RMS distance of a paint's corners to the truth's, truth corner k
// against paint corner k + shift, at the shift that fits best.
struct Fit {
    double rms;
    int shift;
};
Fit BestFit(const scenes::Quad& paint, const scenes::Quad& truth);

// One run of one sequence, its frames judged in order.
//
// Each paint goes to the nearest true marker of its slot whose centre lies
// inside the paint. A marker with none, while wholly in view, is a missed
// frame; one with several has extra paints, the best of which counts for
// the error and the jitter. A marker that has wholly left is held after gone
// while a paint goes to it or a paint of its slot goes nowhere, once more than
// kHeldAfterGone has passed since it was last in the picture. Other paints
// that go nowhere are wrong.
class PaintJudge {
public:
    // listEvents: keep a line for every gap, extra, turned, wrong and held paint.
    explicit PaintJudge(Truth truth, bool listEvents = false) : truth_(truth), listEvents_(listEvents) {}

    void Judge(const std::vector<PaintedQuad>& paints, const scenes::SequenceFrame& frame);

    // The tally so far, with open gaps closed and the jitter worked out.
    PaintTally Result() const;

    // The lines kept, in frame order (gaps still open at the end not included).
    const std::vector<std::string>& Events() const { return events_; }

private:
    struct MarkerRun {
        double lastPartlyInView = -1e300;
        int gap = 0;        // frames in the open gap
        int marker = 0;     // index in the frame's markers
        bool still = true;  // the truth has not moved since the first frame
        scenes::Quad first;
        std::array<std::vector<cv::Point2f>, 4> corners;  // the best paint's, matched to the truth's corners
    };

    const scenes::Quad& TruthOf(const scenes::SequenceMarker& marker) const;
    void CloseGap(PaintTally& tally, MarkerRun& run, int frame, std::vector<std::string>* events) const;
    void Note(const scenes::SequenceFrame& frame, const std::string& what);

    Truth truth_;
    bool listEvents_;
    std::vector<std::string> events_;
    PaintTally tally_;
    std::vector<MarkerRun> runs_;
};

}  // namespace ostrevim::bench
