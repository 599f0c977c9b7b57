#pragma once

#include "result_composition.h"
#include "square_finder.h"

#include <string>
#include <vector>

namespace ostrevim {

// One JSON Lines record (without the newline): the frame number, its squares
// in list order as [[x,y] x 4], and its matches in painting order.
std::string DetectionsLine(long frame, const SquareList& squares, const std::vector<SquareMatch>& matches);

}  // namespace ostrevim
