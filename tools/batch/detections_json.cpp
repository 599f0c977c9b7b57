#include "detections_json.h"

#include "square_rotation.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ostrevim {
namespace {

using Json = nlohmann::ordered_json;  // keys in the order written, so that a line reads frame first

// A thousandth of a pixel is finer than any corner is known.
double Thousandths(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

// Pairing order runs (0,0), (0,h), (w,h), (w,0); written clockwise on screen
// from the top left.
Json CornersJson(const QuadCorners& corners)
{
    Json out = Json::array();
    for (int k : {0, 3, 2, 1})
        out.push_back({Thousandths(corners[k].x), Thousandths(corners[k].y)});
    return out;
}

}  // namespace

std::string DetectionsLine(long frame, const SquareList& squares, const std::vector<SquareMatch>& matches,
                           const std::vector<Paint>& paints, bool steady)
{
    // Three decimals: a share of the field to a tenth of a percent.
    const auto hidden = [](const Paint& paint) { return std::round(paint.hidden * 1000.0) / 1000.0; };
    Json squareArray = Json::array();
    for (size_t i = 0; i + 3 < squares.size(); i += 4) {
        Json corners = Json::array();
        for (size_t k = 0; k < 4; ++k)
            corners.push_back({squares[i + k].x, squares[i + k].y});
        squareArray.push_back(std::move(corners));
    }
    std::vector<const Paint*> paintOf(matches.size(), nullptr);
    for (const Paint& paint : paints)
        if (paint.match >= 0 && paint.match < static_cast<int>(matches.size()))
            paintOf[paint.match] = &paint;
    Json matchArray = Json::array();
    for (size_t i = 0; i < matches.size(); ++i) {
        const SquareMatch& m = matches[i];
        Json entry = {{"square", m.square}, {"rotation", m.rotation}, {"slot", m.slot}, {"distance", m.distance}};
        if (paintOf[i]) {
            entry["corners"] = CornersJson(paintOf[i]->corners);
            if (steady)
                entry["hidden"] = hidden(*paintOf[i]);
        } else {
            entry["corners"] = CornersJson(RotatedCorners(SquareAt(squares, m.square), m.rotation));
            entry["painted"] = false;
        }
        matchArray.push_back(std::move(entry));
    }
    for (const Paint& paint : paints)
        if (paint.tracked)
            matchArray.push_back({{"tracked", true},
                                  {"slot", paint.slot},
                                  {"corners", CornersJson(paint.corners)},
                                  {"hidden", hidden(paint)}});
    const Json line = {{"frame", frame}, {"squares", std::move(squareArray)}, {"matches", std::move(matchArray)}};
    return line.dump();
}

}  // namespace ostrevim
