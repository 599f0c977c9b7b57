/*
 * Finds square outlines in a binary image and paints a replacement picture over those whose
 * content matches a marker pattern. FindSquares yields a flat list of corners, four per square,
 * which ComposeResult splits up again; it then rectifies, stretches and matches a patch for each
 * rotation, and pastes on a hit. Patterns and replacements both come from the shared Markers()
 * set.
 */
#include "reference_pipeline.h"

#include "marker_matcher.h"
#include "markers/marker_set.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace ostrevim::reference {
namespace {

constexpr double kApproxAccuracy = 0.02;
constexpr double kMinArea = 400.0;
constexpr double kMaxCornerCosine = 0.6;

bool IsSquare(const std::vector<cv::Point>& poly)
{
    if (poly.size() != 4 || std::fabs(cv::contourArea(poly)) <= kMinArea || !cv::isContourConvex(poly))
        return false;
    double worst = 0.0;
    for (int i = 2; i <= 4; ++i) {
        // The triples are points (2,0,1), (3,1,2) and (0,2,3). A cosine limit of 0.6 corresponds
        // to angles between about 53 and 127 degrees.
        const double t = std::fabs(CornerCosine(poly[i % 4], poly[i - 2], poly[i - 1]));
        if (t >= worst)
            worst = t;
    }
    return worst < kMaxCornerCosine;
}

}  // namespace

SquareList FindSquares(const cv::Mat& binary)
{
    SquareList squares;
    if (binary.empty())
        return squares;
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(binary, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> poly;
    for (const auto& outline : outlines) {
        // The tolerance grows with the outline: a square of side 100 has perimeter 400 and may
        // deviate by 8 pixels.
        cv::approxPolyDP(outline, poly, kApproxAccuracy * cv::arcLength(outline, true), true);
        if (IsSquare(poly))
            squares.insert(squares.end(), poly.begin(), poly.end());
    }
    return squares;
}

cv::Mat RectifySquare(const cv::Mat& upright, const Square& square, int r)
{
    // Zeroed because BORDER_TRANSPARENT leaves pixels that map outside the source as they were.
    cv::Mat colour = cv::Mat::zeros(kPatternSize, kPatternSize, CV_8UC3);
    const cv::Mat matrix = PerspectiveFloat(RotatedCorners(square, r), RectangleCorners(colour.cols, colour.rows));
    cv::warpPerspective(upright, colour, matrix, colour.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT, cv::Scalar());
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

// Maps v to 4v - 256, saturated for 8-bit patches: 64 and below turn 0, 100 becomes 144, 128 and
// above turn 255.
void StretchPatch(cv::Mat& patch) { patch.convertTo(patch, -1, 4.0, -256.0); }

// Returns the 1-based slot with the smallest relative L2 distance, or 0 unless that is below
// limit. On a tie the earlier slot stays. The distance is written even without a match, and is 200
// when no pattern was comparable.
int MatchPattern(const cv::Mat& patch, double limit, double* distance)
{
    double best = 200.0;
    int slot = 0;
    for (int i = 0; i < Markers().SlotCount(); ++i) {
        const cv::Mat& pattern = Markers().slots[i].pattern;
        if (pattern.empty() || pattern.size() != patch.size() || pattern.type() != patch.type())
            continue;
        const double d = cv::norm(patch, pattern, cv::NORM_RELATIVE | cv::NORM_L2);
        if (d < best) {
            best = d;
            slot = i + 1;
        }
    }
    if (distance)
        *distance = best;
    return best < limit ? slot : 0;
}

cv::Mat ComposeResult(const cv::Mat& upright, const SquareList& squares, std::vector<SquareMatch>* matches)
{
    cv::Mat result = upright.clone();
    for (size_t n = 0; n < squares.size() / 4; ++n) {
        const Square square = SquareAt(squares, n);
        for (int r = 0; r < 4; ++r) {
            // Reads from upright, not result, so earlier paint cannot affect later matches.
            cv::Mat patch = RectifySquare(upright, square, r);
            StretchPatch(patch);
            double distance = 0.0;
            const int slot = MatchPattern(patch, kMatchLimit, &distance);
            if (slot == 0)
                continue;
            PasteReplacement(slot, result, square, r);
            if (matches)
                matches->push_back({static_cast<int>(n), r, slot, distance});
        }
    }
    return result;
}

void PasteReplacement(int slot, cv::Mat& result, const Square& square, int r)
{
    if (slot < 1 || slot > Markers().SlotCount())
        return;
    const cv::Mat& replacement = Markers().slots[slot - 1].replacement;
    // With another type, warpPerspective would reallocate result and lose the frame painted so
    // far.
    if (replacement.empty() || replacement.type() != result.type())
        return;
    const cv::Mat matrix =
        PerspectiveFloat(RectangleCorners(replacement.cols, replacement.rows), RotatedCorners(square, r));
    cv::warpPerspective(replacement, result, matrix, result.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT,
                        cv::Scalar());
}

}  // namespace ostrevim::reference
