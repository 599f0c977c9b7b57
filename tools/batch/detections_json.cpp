#include "detections_json.h"

#include <nlohmann/json.hpp>

namespace ostrevim {

std::string DetectionsLine(long frame, const SquareList& squares, const std::vector<SquareMatch>& matches)
{
    // Keys in the order written, so that a line reads frame first.
    using Json = nlohmann::ordered_json;
    Json squareArray = Json::array();
    for (size_t i = 0; i + 3 < squares.size(); i += 4) {
        Json corners = Json::array();
        for (size_t k = 0; k < 4; ++k)
            corners.push_back({squares[i + k].x, squares[i + k].y});
        squareArray.push_back(std::move(corners));
    }
    Json matchArray = Json::array();
    for (const SquareMatch& m : matches)
        matchArray.push_back({{"square", m.square}, {"rotation", m.rotation}, {"slot", m.slot}, {"distance", m.distance}});
    const Json line = {{"frame", frame}, {"squares", std::move(squareArray)}, {"matches", std::move(matchArray)}};
    return line.dump();
}

}  // namespace ostrevim
