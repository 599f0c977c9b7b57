#include "rotation_match.h"

#include "cubic_warp.h"
#include "patch_distance.h"
#include "warp_positions.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevim {
namespace {

constexpr int kSide = kPatternSize;

// 0 .. N-1 with every 8th first, then every 4th, every 2nd and the rest: the
// first rows already sample the whole height of the patch.
template <int N>
const std::array<int, N>& SpreadOrder()
{
    static const std::array<int, N> order = [] {
        std::array<int, N> rows{};
        std::array<bool, N> taken{};
        int n = 0;
        for (int stride : {8, 4, 2, 1})
            for (int y = 0; y < N; y += stride)
                if (!taken[y]) {
                    taken[y] = true;
                    rows[n++] = y;
                }
        return rows;
    }();
    return order;
}

// StretchPatch on one row: 4 (p - 64), saturated.
void StretchRow(uchar* row, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i dark = _mm_set1_epi8(64);
    for (; x + 16 <= count; x += 16) {
        __m128i* at = reinterpret_cast<__m128i*>(row + x);
        const __m128i lifted = _mm_subs_epu8(_mm_loadu_si128(at), dark);
        const __m128i twice = _mm_adds_epu8(lifted, lifted);
        _mm_storeu_si128(at, _mm_adds_epu8(twice, twice));
    }
#endif
    for (; x < count; ++x)
        row[x] = cv::saturate_cast<uchar>(4 * row[x] - 256);
}

// The slots still in the running, each with the squared differences of the
// rows added so far.
struct Race {
    std::array<bool, kSlotCount> alive{};
    std::array<int64_t, kSlotCount> squared{};

    explicit Race(const PatternTable& patterns)
    {
        for (int i = 0; i < kSlotCount; ++i)
            alive[i] = patterns.patterns[i] != nullptr;
    }
    // Adds a row and gives up the slots it puts at the limit. Whether any is left.
    bool Add(const uchar* row, int y, const PatternTable& patterns, double limit)
    {
        bool any = false;
        for (int i = 0; i < kSlotCount; ++i) {
            if (!alive[i])
                continue;
            const uchar* pattern = patterns.patterns[i]->ptr<uchar>(y);
            squared[i] += OutsideSquared(pattern, pattern, row, kSide);
            alive[i] = RelativeFromSquares(squared[i], patterns.squaredNorms[i]) < limit;
            any |= alive[i];
        }
        return any;
    }
};

}  // namespace

PatternTable UsablePatterns(const MarkerSet& set)
{
    PatternTable table;
    for (int i = 0; i < kSlotCount; ++i) {
        const cv::Mat& pattern = set.slots[i].pattern;
        if (pattern.type() == CV_8UC1 && pattern.size() == cv::Size(kSide, kSide)) {
            table.patterns[i] = &pattern;
            table.squaredNorms[i] = SquaredNorm(pattern);
        }
    }
    return table;
}

int MatchRotation(const cv::Mat& upright, const Square& square, int r, const PatternTable& patterns, double limit,
                  double* distance)
{
    if (distance)
        *distance = limit;  // at least, for a rotation given up: every slot's distance reached it
    const cv::Mat matrix = PerspectiveFloat(RotatedCorners(square, r), RectangleCorners(kSide, kSide));
    const cv::Matx33d m = PatchToSource(matrix);
    const int blockWidth = WarpBlockWidth({kSide, kSide});
    Race race(patterns);
    std::array<int, kSide> fx, fy, tapX, tapY, step;
    std::array<uchar, kSide> row;
    for (int y : SpreadOrder<kSide>()) {
        RowPositions(m, y, 0, kSide, blockWidth, fx.data(), fy.data());
        RowTaps(fx.data(), fy.data(), kSide, tapX.data(), tapY.data(), step.data());
        row.fill(0);  // the cleared patch, where the source lies outside the frame
        CubicGreyAt(upright, tapX.data(), tapY.data(), step.data(), kSide, row.data());
        StretchRow(row.data(), kSide);
        if (!race.Add(row.data(), y, patterns, limit))
            return 0;
    }
    // As MatchPattern decides, among the slots still in the running: a slot
    // given up is at or above the limit, so it could not have been named.
    double best = 200.0;
    int slot = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        if (!race.alive[i])
            continue;
        const double d = RelativeFromSquares(race.squared[i], patterns.squaredNorms[i]);
        if (d < best) {
            best = d;
            slot = i + 1;
        }
    }
    if (distance)
        *distance = best;
    return best < limit ? slot : 0;
}

}  // namespace ostrevim
