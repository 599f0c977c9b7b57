#pragma once

// Synthetic camera frames for tests, the demo video and benchmarks: a
// textured background, printed markers seen in perspective, clutter, blur and
// noise. Everything is deterministic for a given seed.

#include "marker_art.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>

namespace ostrevim::scenes {

// Four frame points in the corner pairing order of the pipeline: the images
// of a picture's (0,0), (0,h), (w,h), (w,0), i.e. its top left, bottom left,
// bottom right and top right corners.
using Quad = std::array<cv::Point2f, 4>;

// Where a printed marker lies. The sheet is centred on centre, its black
// border width pixels wide when seen face on; it is turned by angle degrees
// counter-clockwise on screen, then tilted tiltX degrees about the horizontal
// axis (top edge away from the camera for positive values) and tiltY degrees
// about the vertical axis (right edge away), and seen by a pinhole camera of
// the given focal length in pixels, the centre at that distance.
struct MarkerPose {
    cv::Point2f centre;
    float width = 100.0f;
    float angle = 0.0f;
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    float focal = 800.0f;
};

// A marker drawn into a frame, and where the pipeline should find it.
struct PlacedMarker {
    int slot = 0;
    Quad field;            // the pattern's outer corners in the frame, pairing order
    int quarterTurns = 0;  // the in-plane angle rounded to counter-clockwise quarter turns, 0..3
};

// A colour background with smooth blotches, a few lines and rings, mostly
// below the binary threshold so that white paper stands out.
cv::Mat MakeBackground(cv::Size size, std::uint64_t seed);

// The corners of the marker's black border (not the paper) for a pose.
Quad BorderCorners(const MarkerPose& pose);

// How a printed sheet's edges are drawn. Quick: the warp may shrink the
// sheet up to two times, which can put an edge up to a quarter pixel off.
// Exact: the sheet is first brought to about its size in the frame, so edges
// land within a few hundredths of a pixel (for ground truth at sub-pixel
// level; a little slower).
enum class EdgeDrawing { Quick, Exact };

// Draws the printed marker of slot 1..3 (its pattern from MakePattern) on its
// white paper into the frame, its border's outer corners on border.
PlacedMarker PlaceMarkerAt(cv::Mat& frame, int slot, const Quad& border, const PrintLayout& layout = {});
PlacedMarker PlaceMarker(cv::Mat& frame, int slot, const MarkerPose& pose, const PrintLayout& layout = {});

// The same for any 200 x 200 grey pattern standing for slot (an ArUco field,
// a candidate glyph): where it lands, as PlaceMarkerAt reports it.
PlacedMarker PlacePatternAt(cv::Mat& frame, int slot, const cv::Mat& pattern, const Quad& border,
                            const PrintLayout& layout = {}, EdgeDrawing edges = EdgeDrawing::Quick);

// Draws a printed sheet of any grey pattern (a glyph-less field, a foreign
// glyph) the same way.
Quad PlaceSheetAt(cv::Mat& frame, const cv::Mat& pattern, const Quad& border, const PrintLayout& layout = {},
                  EdgeDrawing edges = EdgeDrawing::Quick);

// Scatters count things that are not markers: dark rectangles, turned dark
// squares and empty black-bordered white squares.
void AddClutter(cv::Mat& frame, int count, std::uint64_t seed);

// Gaussian blur (sigma in pixels, none when 0) then Gaussian noise of the given
// standard deviation in grey levels.
void Degrade(cv::Mat& frame, double blurSigma, double noiseSigma, std::uint64_t seed);

// Light that changes across the frame: full light times from at one side,
// rising linearly to to at the other, the rise pointing angle degrees
// counter-clockwise from the x axis.
void LightGradient(cv::Mat& frame, double from, double to, double angle);

// A soft shadow: a straight band through through, running angle degrees
// counter-clockwise from the x axis, width pixels wide, where the light falls
// to depth of full, with edges softened over softness pixels.
void ShadowBand(cv::Mat& frame, cv::Point2f through, double angle, double width, double depth, double softness);

// The camera moving during the exposure: the frame averaged along a line of
// length pixels, angle degrees counter-clockwise from the x axis.
void MotionBlur(cv::Mat& frame, double length, double angle);

// Every level times gain (a dim picture when below 1).
void Gain(cv::Mat& frame, double gain);

// The frame as a JPEG file of the given quality would bring it back.
void CompressJpeg(cv::Mat& frame, int quality);

}  // namespace ostrevim::scenes
