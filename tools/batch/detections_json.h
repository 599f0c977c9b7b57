#pragma once

#include "result_composition.h"
#include "square_finder.h"
#include "steady/paint.h"

#include <string>
#include <vector>

namespace ostrevim {

// One JSON Lines record (without the newline): the frame number, its squares
// in list order as [[x,y] x 4], and its matches in painting order, each with
// the corners it was painted on (the replacement's top left, top right,
// bottom right and bottom left). A match left unpainted because another paint
// stands for its marker says "painted": false and gives its own corners; a
// paint held by following a marker, with no match, is listed after the
// matches with "tracked": true. With `steady`, every painted marker also
// gives "hidden": the share of its field left showing the frame because
// something lies in front of it.
std::string DetectionsLine(long frame, const SquareList& squares, const std::vector<SquareMatch>& matches,
                           const std::vector<Paint>& paints, bool steady = false);

}  // namespace ostrevim
