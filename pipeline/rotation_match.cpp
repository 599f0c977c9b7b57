#include "rotation_match.h"

#include "kernels/cpu_features.h"
#include "kernels/cubic_warp.h"
#include "kernels/patch_distance.h"
#include "kernels/warp_positions.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OSTREVIM_AVX512 1
#elif defined(__SSE2__)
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
    const bool sse2 = UsesSse2();
    for (; sse2 && x + 16 <= count; x += 16) {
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
    std::vector<char> alive;
    std::vector<int64_t> squared, reach;

    Race(const PatternTable& patterns, double limit)
        : alive(patterns.Count()), squared(patterns.Count()), reach(patterns.Count())
    {
        for (int i = 0; i < patterns.Count(); ++i) {
            alive[i] = patterns.patterns[i] != nullptr;
            if (alive[i])
                reach[i] = SquaresReaching(limit, patterns.squaredNorms[i], int64_t(kSide) * kSide * 255 * 255);
        }
    }
    // Adds a row and gives up the slots it puts at the limit. Whether any is left.
    bool Add(const uchar* row, int y, const PatternTable& patterns)
    {
        bool any = false;
        for (int i = 0; i < patterns.Count(); ++i) {
            if (!alive[i])
                continue;
            squared[i] += RowSquaredDistance(row, patterns.patterns[i]->ptr<uchar>(y), kSide);
            alive[i] = squared[i] < reach[i];
            any |= alive[i];
        }
        return any;
    }
};

}  // namespace

PatternTable UsablePatterns(const MarkerSet& set)
{
    PatternTable table;
    table.patterns.assign(set.SlotCount(), nullptr);
    table.squaredNorms.assign(set.SlotCount(), 0);
    for (int i = 0; i < set.SlotCount(); ++i) {
        const cv::Mat& pattern = set.slots[i].pattern;
        if (pattern.type() == CV_8UC1 && pattern.size() == cv::Size(kSide, kSide)) {
            table.patterns[i] = &pattern;
            table.squaredNorms[i] = SquaredNorm(pattern);
        }
    }
    return table;
}

namespace {

struct Taps {
    std::array<int, kSide> x, y, step;
};

// The stretched patch values at count positions; those reading nothing keep
// the cleared patch's 0.
void ValuesAt(const cv::Mat& upright, const int* fx, const int* fy, int count, Taps& taps, uchar* values)
{
    RowTaps(fx, fy, count, taps.x.data(), taps.y.data(), taps.step.data());
    std::fill(values, values + count, uchar(0));
    CubicGreyAt(upright, taps.x.data(), taps.y.data(), taps.step.data(), count, values);
    StretchRow(values, count);
}

#if defined(OSTREVIM_AVX512)
// GCC 12's AVX-512 headers warn of their own placeholder values (its bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Pixels x .. x + 15 of row from the half-turned other row (read backwards)
// when all sixteen sample positions agree; false, and nothing taken, else.
__attribute__((target("avx512f"))) bool SixteenTaken(const MadeRows::Row& other, MadeRows::Row& row, int x)
{
    const __m512i backwards = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const int u = kSide - x - 15;  // the partner of x + 15
    const __mmask16 same =
        _mm512_cmpeq_epi32_mask(_mm512_loadu_si512(&row.fx[x]),
                                _mm512_permutexvar_epi32(backwards, _mm512_loadu_si512(&other.fx[u]))) &
        _mm512_cmpeq_epi32_mask(_mm512_loadu_si512(&row.fy[x]),
                                _mm512_permutexvar_epi32(backwards, _mm512_loadu_si512(&other.fy[u])));
    if (same != 0xFFFF)
        return false;
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&other.values[u]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&row.values[x]), _mm_shuffle_epi8(values, reverse));
    return true;
}
#pragma GCC diagnostic pop
#endif

// Row y of the patch a half turn away from the rotation that made `other`
// (its row kSide - y, read backwards: pixel x here is pixel kSide - x there),
// its positions already in row. Where the sample positions come out the same,
// so does the value; the other pixels, column 0 among them, are made here.
void TakeHalfTurnedRow(const cv::Mat& upright, const MadeRows::Row& other, MadeRows::Row& row, Taps& taps)
{
    std::array<int, kSide> which, fx, fy;
    int n = 0;
    const auto take = [&](int x) {
        const int u = kSide - x;
        if (u < kSide && row.fx[x] == other.fx[u] && row.fy[x] == other.fy[u]) {
            row.values[x] = other.values[u];
        } else {
            which[n] = x, fx[n] = row.fx[x], fy[n] = row.fy[x];
            ++n;
        }
    };
    int x = 0;
    take(x++);  // column 0 has no partner
#if defined(OSTREVIM_AVX512)
    if (UsesAvx512()) {
        // Sixteen at a time where all sixteen agree.
        for (; x + 16 <= kSide; x += 16) {
            if (SixteenTaken(other, row, x))
                continue;
            for (int i = x; i < x + 16; ++i)
                take(i);
        }
    }
#endif
#if defined(__SSE2__)
    // Four at a time where all four agree (the usual case), the other row read backwards.
    const auto load = [](const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto backwards = [&](const int* p) { return _mm_shuffle_epi32(load(p), _MM_SHUFFLE(0, 1, 2, 3)); };
    const bool sse2 = UsesSse2();
    for (; sse2 && x + 4 <= kSide; x += 4) {
        const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(load(&row.fx[x]), backwards(&other.fx[kSide - x - 3])),
                                           _mm_cmpeq_epi32(load(&row.fy[x]), backwards(&other.fy[kSide - x - 3])));
        if (_mm_movemask_epi8(same) == 0xFFFF) {
            uint32_t four;
            std::memcpy(&four, &other.values[kSide - x - 3], 4);
            four = __builtin_bswap32(four);
            std::memcpy(&row.values[x], &four, 4);
        } else {
            for (int i = x; i < x + 4; ++i)
                take(i);
        }
    }
#endif
    for (; x < kSide; ++x)
        take(x);
    std::array<uchar, kSide> made;
    ValuesAt(upright, fx.data(), fy.data(), n, taps, made.data());
    for (int i = 0; i < n; ++i)
        row.values[which[i]] = made[i];
}

}  // namespace

int MatchRotation(const cv::Mat& upright, const Square& square, int r, const PatternTable& patterns, double limit,
                  double* distance, const MadeRows* halfTurn, MadeRows* made)
{
    if (distance)
        *distance = limit;  // at least, for a rotation given up: every slot's distance reached it
    const cv::Mat matrix = PerspectiveFloat(RotatedCorners(square, r), RectangleCorners(kSide, kSide));
    const cv::Matx33d m = PatchToSource(matrix);
    const int blockWidth = WarpBlockWidth({kSide, kSide});
    Race race(patterns, limit);
    Taps taps;
    std::array<bool, kSide> done{};
    // Rows are made straight into *made when it is given, else into one row.
    MadeRows::Row single;
    if (made) {
        made->rows.resize(kSide);
        made->count = 0;
    }
    const auto next = [&](int y) -> MadeRows::Row& {
        MadeRows::Row& row = made ? made->rows[made->count] : single;
        row.y = y;
        RowPositions(m, y, 0, kSide, blockWidth, row.fx.data(), row.fy.data());
        return row;
    };
    const auto add = [&](const MadeRows::Row& row) {
        done[row.y] = true;
        if (made)
            ++made->count;
        return race.Add(row.values.data(), row.y, patterns);
    };
    if (halfTurn) {
        for (int k = 0; k < halfTurn->count; ++k) {
            const MadeRows::Row& other = halfTurn->rows[k];
            if (other.y == 0)
                continue;  // no partner: row kSide lies outside the patch
            MadeRows::Row& row = next(kSide - other.y);
            TakeHalfTurnedRow(upright, other, row, taps);
            if (!add(row))
                return 0;
        }
    }
    for (int y : SpreadOrder<kSide>()) {
        if (done[y])
            continue;
        MadeRows::Row& row = next(y);
        ValuesAt(upright, row.fx.data(), row.fy.data(), kSide, taps, row.values.data());
        if (!add(row))
            return 0;
    }
    // As MatchPattern decides, among the slots still in the running: a slot
    // given up is at or above the limit, so it could not have been named.
    double best = 200.0;
    int slot = 0;
    for (int i = 0; i < patterns.Count(); ++i) {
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
