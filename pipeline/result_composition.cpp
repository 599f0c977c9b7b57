#include "result_composition.h"

#include "marker_matcher.h"
#include "marker_set.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {

cv::Mat ComposeResult(const cv::Mat& upright, const SquareList& squares, std::vector<SquareMatch>* matches)
{
    cv::Mat result = upright.clone();
    for (size_t n = 0; n < squares.size() / 4; ++n) {
        const Square square = SquareAt(squares, n);
        for (int r = 0; r < 4; ++r) {
            // Always matched against the upright copy, so earlier paint never
            // influences a later match.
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
    if (slot < 1 || slot > kSlotCount)
        return;
    const cv::Mat& replacement = Markers().slots[slot - 1].replacement;
    if (replacement.empty() || replacement.type() != result.type())
        return;
    const cv::Mat matrix =
        PerspectiveFloat(RectangleCorners(replacement.cols, replacement.rows), RotatedCorners(square, r));
    // Transparent border: pixels outside the replacement keep the frame.
    cv::warpPerspective(replacement, result, matrix, result.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT,
                        cv::Scalar());
}

}  // namespace ostrevim
