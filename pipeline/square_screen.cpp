/*
 * Rules out (rotation, slot) pairs at low resolution. The patterns are sampled and turned
 * beforehand; a square is then rectified once from the grey picture, stretched, and viewed in four
 * turns against them. Patch and samples must share the side kScreenSide, or their pixels could not
 * be compared.
 */
#include "square_screen.h"

#include "marker_matcher.h"
#include "turned_patch.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {
namespace {

bool IsUsablePattern(const cv::Mat& pattern)
{
    return pattern.type() == CV_8UC1 && pattern.size() == cv::Size(kPatternSize, kPatternSize);
}

cv::Mat EveryNth(const cv::Mat& picture, int step)
{
    // At step 4, a 200 x 200 pattern gives 50 x 50, and sampled pixel (3, 5) is the picture's (12,
    // 20).
    cv::Mat sampled(picture.rows / step, picture.cols / step, picture.type());
    for (int y = 0; y < sampled.rows; ++y)
        for (int x = 0; x < sampled.cols; ++x)
            sampled.at<uchar>(y, x) = picture.at<uchar>(y * step, x * step);
    return sampled;
}

}  // namespace

CoarsePatterns SamplePatterns(const MarkerSet& set)
{
    CoarsePatterns coarse;
    for (int i = 0; i < kSlotCount; ++i) {
        // The views left empty here keep the slot out of every rotation's candidates.
        if (!IsUsablePattern(set.slots[i].pattern))
            continue;
        const cv::Mat sampled = EveryNth(set.slots[i].pattern, kScreenStep);
        for (int r = 0; r < 4; ++r)
            coarse[i].views[r] = LikeTurnView(sampled, r);
        coarse[i].norm = cv::norm(sampled, cv::NORM_L2);
    }
    return coarse;
}

Candidates ScreenSquare(const cv::Mat& grey, const Square& square, const CoarsePatterns& patterns, double limit)
{
    cv::Mat turns = RectifyTurns(grey, square, kScreenSide, cv::INTER_LINEAR);
    StretchPatch(turns);
    Candidates candidates{};
    for (int r = 0; r < 4; ++r) {
        const cv::Mat view = TurnView(turns, r);
        for (int i = 0; i < kSlotCount; ++i) {
            const CoarsePattern& p = patterns[i];
            // The relative distance multiplied out, so a pattern of norm 0 needs no division and
            // never passes. The empty test comes first because cv::norm needs equal sizes.
            candidates[r][i] = !p.views[r].empty() &&
                               cv::norm(view, p.views[r], cv::NORM_L2) < (limit + kScreenMargin) * p.norm;
        }
    }
    return candidates;
}

bool AnyCandidate(const std::array<bool, kSlotCount>& slots)
{
    for (bool s : slots)
        if (s)
            return true;
    return false;
}

}  // namespace ostrevim
