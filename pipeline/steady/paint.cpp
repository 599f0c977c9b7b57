#include "steady/paint.h"

#include "square_rotation.h"

namespace ostrevim {

std::vector<Paint> PaintsOfMatches(const SquareList& squares, const std::vector<SquareMatch>& matches)
{
    std::vector<Paint> paints;
    paints.reserve(matches.size());
    for (size_t i = 0; i < matches.size(); ++i) {
        const SquareMatch& m = matches[i];
        paints.push_back({m.slot, RotatedCorners(SquareAt(squares, m.square), m.rotation), false, static_cast<int>(i)});
    }
    return paints;
}

}  // namespace ostrevim
