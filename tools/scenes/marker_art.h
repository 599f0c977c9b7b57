#pragma once

// The pictures of the shipped marker set and of printed markers.

#include <opencv2/core.hpp>

#include <string>

namespace ostrevim::scenes {

// Pattern geometry: a 200 x 200 white field whose glyph lies on a 4 x 4 grid
// of 42 px cells inside a 16 px white margin, so it never touches the edge.
constexpr int kFieldSize = 200;
constexpr int kGlyphMargin = 16;
constexpr int kGlyphCells = 4;
constexpr int kGlyphCell = 42;

// The pattern of slot 1..3: 200 x 200, 8-bit grey, pure 0 / 255, a black
// glyph on a white field. The three glyphs, in all quarter turns (each also
// against its own other turns), are at least 0.6 apart by relative L2
// distance, and at least 0.5 from every mirror image.
cv::Mat MakePattern(int slot);

// The pattern of marker n for a set of any size: the shipped glyphs for 1 to
// 3; from 4 on, glyphs on a 5 x 5 grid of 34 px cells in a 15 px margin,
// found by a fixed search (one black piece, no white shut in) so that every
// pattern, in every quarter turn, is at least 0.45 from every other and from
// its own other turns (the loader's look-alike limit), and at least 0.35
// from every mirror image. At most kMostNumberedPatterns.
constexpr int kMostNumberedPatterns = 64;
cv::Mat MakeNumberedPattern(int n);

// The picture painted over marker n (any n from 1; 1..3 as shipped): 300 x
// 300, 8-bit BGR. Each has its own
// colours, an arrow and "ARRIBA" at the top, its slot number drawn large and
// a disc and a dark band on the left, so a turned or mirrored paint shows at
// a glance.
cv::Mat MakeReplacement(int slot);

// How a marker is printed, in pixels of the printed picture: the pattern's
// field, a black border around it and white paper around that. A narrow
// border gives the field, whose outline is what the pipeline finds, more of
// the printed width (small markers); narrower than about a seventh of the
// field, large steeply tilted markers lose their outline more often.
struct PrintLayout {
    int field = kFieldSize;
    int border = kFieldSize * 3 / 20;  // per side
    int margin = kFieldSize / 5;   // white paper per side

    int MarkerSize() const { return field + 2 * border; }  // outer edge of the border
    int SheetSize() const { return MarkerSize() + 2 * margin; }
    // The field occupies [FieldOrigin(), FieldOrigin() + field) on both axes;
    // the border's outer edge starts at margin.
    int FieldOrigin() const { return margin + border; }
};

// The printed marker for a 200 x 200 grey pattern: a SheetSize() square,
// 8-bit BGR, the pattern (resized to layout.field) inside a black border on
// white paper.
cv::Mat PrintedMarker(const cv::Mat& pattern, const PrintLayout& layout = {});

// Writes pat1..3.png, virtual1.bmp, virtual2.jpg and virtual3.bmp into dir.
// Returns the name of the first file that could not be written, or "" when
// all six were.
std::string WriteMarkerFiles(const std::string& dir);

// The same for a set of n markers (MakeNumberedPattern): the shipped six
// files, then pat4.png.. with virtual4.png..
std::string WriteMarkerFiles(const std::string& dir, int n);

}  // namespace ostrevim::scenes
