#include "detections_json.h"

#include <charconv>

namespace ostrevim {
namespace {

// Shortest text that reads back as the same double.
std::string NumberText(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

void AppendSquares(std::string& line, const SquareList& squares)
{
    line += "\"squares\": [";
    for (size_t i = 0; i < squares.size(); ++i) {
        if (i % 4 == 0)
            line += i == 0 ? "[" : "], [";
        else
            line += ", ";
        line += "[" + std::to_string(squares[i].x) + ", " + std::to_string(squares[i].y) + "]";
    }
    if (!squares.empty())
        line += "]";
    line += "]";
}

void AppendMatches(std::string& line, const std::vector<SquareMatch>& matches)
{
    line += "\"matches\": [";
    for (size_t i = 0; i < matches.size(); ++i) {
        const SquareMatch& m = matches[i];
        if (i > 0)
            line += ", ";
        line += "{\"square\": " + std::to_string(m.square) + ", \"rotation\": " + std::to_string(m.rotation) +
                ", \"slot\": " + std::to_string(m.slot) + ", \"distance\": " + NumberText(m.distance) + "}";
    }
    line += "]";
}

}  // namespace

std::string DetectionsLine(long frame, const SquareList& squares, const std::vector<SquareMatch>& matches)
{
    std::string line = "{\"frame\": " + std::to_string(frame) + ", ";
    AppendSquares(line, squares);
    line += ", ";
    AppendMatches(line, matches);
    line += "}";
    return line;
}

}  // namespace ostrevim
