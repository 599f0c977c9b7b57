#pragma once

#include "square_rotation.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// The printed black border's width per side, as a share of the field's width
// (the print sheet's proportions).
constexpr double kBorderShare = 3.0 / 20.0;

// The field a square would hold if it were the outer edge of a printed
// border, its corners in the order of a field outline (FindSquares' outer
// boundaries of white), rounded to whole pixels.
Square FieldInsideBorder(const Square& border);

// Whether b is a's quadrilateral: its corners within a few pixels of a's,
// in any rotation.
bool SameQuadrilateral(const Square& a, const Square& b);

// Appends to the list the field inside every square, unless the list holds
// that field already (corners within a few pixels, in any rotation). Blur or
// a small print can join glyph and border so that the field's own outline is
// lost, while the border's outer edge, wider, survives.
void AddFieldsInsideBorders(SquareList& squares);

}  // namespace ostrevim
