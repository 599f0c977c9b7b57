#pragma once

#include "steady/paint.h"

#include <vector>

namespace ostrevim {

// Whether two quads lie on one marker: each one's centre inside the other and
// their areas within a factor of two (the field's outline and the field
// worked out from its border, or two turns of one square).
bool OnOneMarker(const QuadCorners& a, const QuadCorners& b);

// Where two matched paints of one slot lie on one marker, keeps only the one
// whose match has the smaller distance (the nearer fit to the pattern; on a
// tie the earlier); the order of the others is kept.
void OnePaintPerMarker(std::vector<Paint>& paints, const std::vector<SquareMatch>& matches);

}  // namespace ostrevim
