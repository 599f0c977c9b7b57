#pragma once

#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace ostrevim {

// Side, in pixels, of the square a marker's field is laid flat on to find
// what lies in front of it.
constexpr int kInFrontSide = 64;

// What is kept of one marker from frame to frame to find what is in front of it.
struct InFrontState {
    cv::Mat look;   // CV_32F, the field laid flat as it looked when last matched with nothing in front
    cv::Mat score;  // CV_32F, how surely each flat pixel was hidden, smoothed over the frames
    bool lookOnEdges = false;  // the look was taken on corners the field's edges bore out
    bool lookStill = false;    // ... on a frame the marker was known to lie still in
    bool unsure = false;       // in this frame the place or the look is not trusted to a pixel (FindInFront clears it)
    bool tinted = false;
    cv::Point2f tint;  // the paper's own colour (blue and red less green) when the look was kept
};

// Shares of a marker's motion tried as the smear of its look.
constexpr int kSmearCount = 4;

// The flat pixels judged in full: the field off its edge band, and off the
// strip that a shift of the look brings in from beyond its edge (where the
// picture shows the border the place is off by).
struct InnerField {
    cv::Rect rect;
    cv::Mat weights;    // CV_32F, 1 within rect, 0 beyond
    cv::Mat perWindow;  // CV_32F, one over each window's share of weights
};

// Working pictures, kept from frame to frame so that a run faults in no fresh pages.
struct InFrontWork {
    cv::Mat flatGrey, flatColour, observed, expected, cue, a, b, c, d, mask, shifted;
    std::array<cv::Mat, kSmearCount> smeared;
    // The window means and slopes of the expected field, and the products they are taken of.
    cv::Mat innerE, innerO, product, meanE, meanO, meanEE, meanEO, slopeX, slopeY, centroids;
    std::vector<float> first, second;  // levels gathered for their medians
    // The inner field of the last shift other than none, made again only when the shift changes.
    InnerField shiftedField;
    cv::Point fieldShift;
};

// What lies in front of a marker's field in this frame.
struct InFront {
    bool judged = false;     // there was a look to judge it against
    double hidden = 0.0;     // share of the field where something lies in front
    double likeness = 0.0;   // the visible field against its look, off the edge band: normalised correlation
    double contrast = 0.0;   // the visible field's contrast against its look's (1: as it was), when asked for
    cv::Mat flat;            // CV_8U kInFrontSide square, 255 where hidden
    cv::Point2f tint;        // the field's median colour in this frame
};

// Lays the field within `corners` flat and compares it with the marker's
// look, with gain and offset taken from the visible field, and a local gain
// and offset (over windows that leave out the field's edge band, where the
// border may lie) so that a shadow or glare on the paper is not taken for
// something in front. A flat pixel is hidden where the picture cannot be the
// paper lit some other way (its pattern flattened or its level out of
// reach), or where it has colour (paper and ink are grey under the room's
// light; skin and most pens are not). Smoothed over time in `state`, specks
// removed and holes filled. Without a look, only the colour counts and
// nothing is judged. The look is smeared as the picture is by the marker's
// `motion` since the last frame (frame pixels) while the shutter was open;
// when that motion is fast, the place is not trusted to the pixel, and the
// look is first shifted to where it best fits, the strip it leaves bare
// judged on colour and level only, as the edge band is; and there, as where
// `state.unsure` says so, a pixel not in front in the last frame
// (`state.score`) is found in front by its colour alone. Without
// `withContrast`, the contrast is not worked out (left 0): a shifted look
// needs a second smear fit for it, and only a held marker is kept on it.
InFront FindInFront(const cv::Mat& upright, const cv::Mat& grey, const QuadCorners& corners, cv::Point2f motion,
                    InFrontState& state, InFrontWork& work, bool withContrast = true);

// Keeps the field's look as this frame shows it (averaged with the kept one),
// and its tint, for a marker matched with nothing in front (`found` this
// frame); `onItsEdges`: its corners were borne out by the field's edges;
// `still`: the marker was known to lie still (not smeared).
void KeepLook(const cv::Mat& grey, const QuadCorners& corners, bool onItsEdges, const InFront& found,
              InFrontState& state, InFrontWork& work, bool still = true);

// The flat mask laid back onto the frame within the field: `alpha` (CV_8U,
// 255 where the frame shows) over the frame region `at`, its edge blended
// over a pixel or two. Empty when nothing is hidden.
void HiddenInFrame(const cv::Mat& flat, const QuadCorners& corners, cv::Size frameSize, cv::Mat& alpha, cv::Rect& at);

}  // namespace ostrevim
