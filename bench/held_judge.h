#pragma once

// Whether what a method paints is there: paints on markers that have
// dissolved into another scene or faded to black, paints away from every
// marker, how far a painted corner strays from the truth while markers are
// covered, and paints lying over another marker in plain view.

#include "paint_judge.h"
#include "scenes/sequences.h"

#include <string>
#include <vector>

namespace ostrevim::bench {

// A marker showing less than this share of its own picture is as good as
// gone (a cross-dissolve); at this share of its light or less it is near
// black (a fade).
constexpr double kFaint = 0.02;
constexpr double kNearBlack = 0.1;
// px: a painted corner further than this from its true corner is astray.
constexpr double kAstray = 3.0;
// A paint covering more than this share of another marker's visible field lies over it.
constexpr double kOverShare = 0.01;

struct HeldTally {
    int faint = 0;      // paints on a marker showing less than kFaint of itself
    int nearBlack = 0;  // paints on a marker at kNearBlack of its light or less
    int away = 0;       // paints whose centre lies on no marker's border, of any slot
    double worstCorner = 0.0;  // px: the farthest corner of a paint from its marker's (best cyclic fit)
    int astray = 0;            // paints with a corner more than kAstray off
    double worstOver = 0.0;    // largest share of a marker's visible field under another marker's paint
    int over = 0;              // paints over more than kOverShare of another marker's visible field
};

// One run of one sequence, frame by frame. A paint goes to the nearest true
// marker of its slot whose centre lies inside it (as PaintJudge has it) for
// its corners and what it covers; to the marker whose border holds the
// paint's centre, of any slot, for faint, near black and away.
class HeldJudge {
public:
    explicit HeldJudge(Truth truth, bool listEvents = false) : truth_(truth), listEvents_(listEvents) {}

    void Judge(const std::vector<PaintedQuad>& paints, const scenes::SequenceFrame& frame);
    const HeldTally& Result() const { return tally_; }
    const std::vector<std::string>& Events() const { return events_; }

private:
    Truth truth_;
    bool listEvents_;
    HeldTally tally_;
    std::vector<std::string> events_;
};

}  // namespace ostrevim::bench
