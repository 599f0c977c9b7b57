// The source positions of OpenCV 4.6's cv::warpPerspective, bit for bit;
// tied to it by tests/equivalence_test.cpp and tests/tie_frames_test.cpp at
// every vector level (more in the header).

#include "kernels/warp_positions.h"

#include "kernels/cpu_features.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace ostrevim {

// Needs a 3x3 matrix of a type that converts to double, mapping source to patch; the result maps
// patch pixels back to the source, the direction in which a warp samples.
cv::Matx33d PatchToSource(const cv::Mat& matrix)
{
    cv::Matx33d m;
    // The inner Mat is only a header over m.val. Since its size and type already match the
    // converted result, convertTo writes straight into m instead of allocating.
    cv::Mat(matrix).convertTo(cv::Mat(3, 3, CV_64F, m.val), CV_64F);
    // A singular matrix comes back as all zeros. W is then 0 at all columns and the position loops
    // below give (0, 0).
    cv::invert(m, m);
    return m;
}

// The width of the blocks in which the warp walks its target. It affects the values, not just the
// speed: the start terms are computed afresh at each block's first column, so another width would
// round some positions differently.
int WarpBlockWidth(cv::Size target)
{
    constexpr int kBlock = 32;
    const int rows = std::min(kBlock / 2, target.height);
    // A target 200 high gives 16 rows and blocks of 1024 / 16 = 64 columns; one 10 high gives 1024
    // / 10 = 102. Both are capped at the target's width, and an empty height skips the division by
    // zero.
    return rows > 0 ? std::min(kBlock * kBlock / rows, target.width) : target.width;
}

namespace {

// One block's positions: (X0 + m00 x1) * W for x1 = 0, 1, ... with X0 taken at
// the block's first column, the operations in warpPerspective's order. The
// wider vectors below do the very same operations on more lanes at once.
struct BlockStart {
    // The numerators X0, Y0 and the denominator W0 at the block's first column, then what each
    // grows by per column.
    double X0, Y0, W0, dx, dy, dw;
};

// The sums run left to right, column term, row term, constant. Regrouping them could change the
// last bit and with it a rounded position.
BlockStart StartOf(const cv::Matx33d& m, int y, int blockStart)
{
    return {m(0, 0) * blockStart + m(0, 1) * y + m(0, 2), m(1, 0) * blockStart + m(1, 1) * y + m(1, 2),
            m(2, 0) * blockStart + m(2, 1) * y + m(2, 2), m(0, 0), m(1, 0), m(2, 0)};
}

// Sets the values that the vector loops must match, and finishes the columns they leave over.
// Positions are fixed-point, in steps of 1/kTabSize source pixel.
void PositionsPlain(const BlockStart& b, int first, int count, int* fx, int* fy)
{
    for (int i = 0; i < count; ++i) {
        const int x1 = first + i;
        double w = b.W0 + b.dw * x1;
        // kTabSize goes into the reciprocal, so one multiplication both projects and scales. On
        // the horizon w becomes 0 and the position (0, 0), not an infinity.
        w = w ? kTabSize / w : 0.0;
        // Clamped while still a double, because a value beyond the int range has no valid
        // conversion. The cast then rounds to nearest, ties to even: 2.5 becomes 2.
        fx[i] = cv::saturate_cast<int>(std::max(double(INT_MIN), std::min(double(INT_MAX), (b.X0 + b.dx * x1) * w)));
        fy[i] = cv::saturate_cast<int>(std::max(double(INT_MIN), std::min(double(INT_MAX), (b.Y0 + b.dy * x1) * w)));
    }
}

#if defined(__SSE2__)
// Like its wider siblings, returns how many columns it filled, a multiple of its lane count; the
// caller must finish the rest.
int PositionsSse2(const BlockStart& b, int first, int count, int* fx, int* fy)
{
    const __m128d intMax = _mm_set1_pd(double(INT_MAX)), intMin = _mm_set1_pd(double(INT_MIN));
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d x1 = _mm_set_pd(first + i + 1, first + i);
        __m128d w = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(b.dw), x1), _mm_set1_pd(b.W0));
        const __m128d atHorizon = _mm_cmpeq_pd(w, _mm_setzero_pd());
        // The division runs in both lanes, and the mask then clears the horizon lane, discarding
        // the infinity it produced.
        w = _mm_andnot_pd(atHorizon, _mm_div_pd(_mm_set1_pd(kTabSize), w));
        const __m128d sx = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(b.X0), _mm_mul_pd(_mm_set1_pd(b.dx), x1)), w);
        const __m128d sy = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(b.Y0), _mm_mul_pd(_mm_set1_pd(b.dy), x1)), w);
        // Without the clamp, the conversion would turn a large positive value into INT_MIN. The
        // two ints land in the low half of the register, hence the 64-bit store.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fx + i), _mm_cvtpd_epi32(_mm_max_pd(intMin, _mm_min_pd(intMax, sx))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fy + i), _mm_cvtpd_epi32(_mm_max_pd(intMin, _mm_min_pd(intMax, sy))));
    }
    return i;
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// Marks that the AVX and AVX-512 loops are compiled in. Whether they run is decided at run time by
// the callers' checks.
#define OSTREVIM_AVX 1
// No fused multiply-add here (the target has none): every product and sum is
// rounded on its own, as in the narrower loops.
__attribute__((target("avx"))) int PositionsAvx(const BlockStart& b, int first, int count, int* fx, int* fy)
{
    const __m256d intMax = _mm256_set1_pd(double(INT_MAX)), intMin = _mm256_set1_pd(double(INT_MIN));
    const __m256d dw = _mm256_set1_pd(b.dw), W0 = _mm256_set1_pd(b.W0), tab = _mm256_set1_pd(kTabSize);
    const __m256d dx = _mm256_set1_pd(b.dx), X0 = _mm256_set1_pd(b.X0), dy = _mm256_set1_pd(b.dy),
                  Y0 = _mm256_set1_pd(b.Y0);
    // Whole numbers far below 2^53: stepping by 4 keeps them exact.
    __m256d x1 = _mm256_set_pd(first + 3, first + 2, first + 1, first);
    const __m256d four = _mm256_set1_pd(4.0);
    int i = 0;
    for (; i + 4 <= count; i += 4, x1 = _mm256_add_pd(x1, four)) {
        __m256d w = _mm256_add_pd(_mm256_mul_pd(dw, x1), W0);
        const __m256d atHorizon = _mm256_cmp_pd(w, _mm256_setzero_pd(), _CMP_EQ_OQ);
        w = _mm256_andnot_pd(atHorizon, _mm256_div_pd(tab, w));
        const __m256d sx = _mm256_mul_pd(_mm256_add_pd(X0, _mm256_mul_pd(dx, x1)), w);
        const __m256d sy = _mm256_mul_pd(_mm256_add_pd(Y0, _mm256_mul_pd(dy, x1)), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fx + i), _mm256_cvtpd_epi32(_mm256_max_pd(intMin, _mm256_min_pd(intMax, sx))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fy + i), _mm256_cvtpd_epi32(_mm256_max_pd(intMin, _mm256_min_pd(intMax, sy))));
    }
    return i;
}

// GCC 12's AVX-512 headers warn of their own placeholder values (its bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same on eight lanes; lanes on the horizon are left out of the division.
__attribute__((target("avx512f"))) int PositionsAvx512(const BlockStart& b, int first, int count, int* fx, int* fy)
{
    const __m512d intMax = _mm512_set1_pd(double(INT_MAX)), intMin = _mm512_set1_pd(double(INT_MIN));
    const __m512d dw = _mm512_set1_pd(b.dw), W0 = _mm512_set1_pd(b.W0), tab = _mm512_set1_pd(kTabSize);
    const __m512d dx = _mm512_set1_pd(b.dx), X0 = _mm512_set1_pd(b.X0), dy = _mm512_set1_pd(b.dy),
                  Y0 = _mm512_set1_pd(b.Y0);
    __m512d x1 = _mm512_set_pd(first + 7, first + 6, first + 5, first + 4, first + 3, first + 2, first + 1, first);
    const __m512d eight = _mm512_set1_pd(8.0);
    int i = 0;
    for (; i + 8 <= count; i += 8, x1 = _mm512_add_pd(x1, eight)) {
        __m512d w = _mm512_add_pd(_mm512_mul_pd(dw, x1), W0);
        // The ordered comparison is false for NaN, so such a lane is divided like the others, just
        // as the plain loop counts NaN as nonzero.
        const __mmask8 atHorizon = _mm512_cmp_pd_mask(w, _mm512_setzero_pd(), _CMP_EQ_OQ);
        w = _mm512_maskz_div_pd(__mmask8(~atHorizon), tab, w);
        const __m512d sx = _mm512_mul_pd(_mm512_add_pd(X0, _mm512_mul_pd(dx, x1)), w);
        const __m512d sy = _mm512_mul_pd(_mm512_add_pd(Y0, _mm512_mul_pd(dy, x1)), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fx + i),
                            _mm512_cvtpd_epi32(_mm512_max_pd(intMin, _mm512_min_pd(intMax, sx))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fy + i),
                            _mm512_cvtpd_epi32(_mm512_max_pd(intMin, _mm512_min_pd(intMax, sy))));
    }
    return i;
}

// TapOf on sixteen positions at a time: the saturating narrowing to 16 bits
// is saturate_cast<short>.
__attribute__((target("avx512f"))) int TapsAvx512(const int* fx, const int* fy, int count, int* x, int* y, int* step)
{
    // Works as a mask because kTabSize is a power of two, 1 << kTabBits.
    const __m512i fraction = _mm512_set1_epi32(kTabSize - 1);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i px = _mm512_loadu_si512(fx + i), py = _mm512_loadu_si512(fy + i);
        // The arithmetic shift rounds down, also below zero: position -1 gives pixel -1 with
        // fraction kTabSize - 1, which is again -1/kTabSize of a pixel.
        _mm512_storeu_si512(x + i, _mm512_cvtepi16_epi32(_mm512_cvtsepi32_epi16(_mm512_srai_epi32(px, kTabBits))));
        _mm512_storeu_si512(y + i, _mm512_cvtepi16_epi32(_mm512_cvtsepi32_epi16(_mm512_srai_epi32(py, kTabBits))));
        // The vertical fraction goes above the horizontal one, so step runs from 0 to kTabSize *
        // kTabSize - 1 with the horizontal fraction changing fastest.
        _mm512_storeu_si512(step + i, _mm512_add_epi32(_mm512_slli_epi32(_mm512_and_si512(py, fraction), kTabBits),
                                                       _mm512_and_si512(px, fraction)));
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

// Runs the loops from widest to narrowest, each taking up where the last stopped. With all levels
// on, 15 columns split into 8, 4, 2 and 1; a level that is off leaves its share to the next.
void BlockPositions(const cv::Matx33d& m, int y, int blockStart, int first, int count, int* fx, int* fy)
{
    const BlockStart b = StartOf(m, y, blockStart);
    int i = 0;
#if defined(OSTREVIM_AVX)
    if (UsesAvx512())
        i = PositionsAvx512(b, first, count, fx, fy);
    // first and the output pointers move on by i together, so a column keeps its offset from the
    // block start whichever loop computes it.
    if (UsesAvx())
        i += PositionsAvx(b, first + i, count - i, fx + i, fy + i);
#endif
#if defined(__SSE2__)
    if (UsesSse2())
        i += PositionsSse2(b, first + i, count - i, fx + i, fy + i);
#endif
    PositionsPlain(b, first + i, count - i, fx + i, fy + i);
}

}  // namespace

// Cuts the run at multiples of blockWidth, counted from target column 0 and not from x0, so part
// of a row gets the same values as the whole row. x0 must not be negative.
void RowPositions(const cv::Matx33d& m, int y, int x0, int count, int blockWidth, int* fx, int* fy)
{
    CV_Assert(blockWidth > 0);
    for (int x = x0; x < x0 + count;) {
        // With x0 = 50, count = 100 and blockWidth = 64, the pieces are columns 50 to 63, 64 to
        // 127 and 128 to 149, from block starts 0, 64 and 128.
        const int blockStart = x - x % blockWidth;
        const int n = std::min(x0 + count, blockStart + blockWidth) - x;
        BlockPositions(m, y, blockStart, x - blockStart, n, fx + (x - x0), fy + (x - x0));
        x += n;
    }
}

namespace {

// Whether W0 + dw x1 comes out exactly 0, rounded as the position loops round it.
bool OnHorizon(const BlockStart& b, double x1) { return b.W0 + b.dw * x1 == 0.0; }

// Appends the target columns where W is exactly 0, in rising order. The quotient only narrows the
// search; the decision is OnHorizon's, with the position loops' own rounding.
void BlockHorizon(const BlockStart& b, int blockStart, int first, int count, std::vector<int>& columns)
{
    // W is constant along the block, so either the whole run lies on the horizon or none of it.
    if (b.dw == 0.0) {
        if (b.W0 == 0.0)
            for (int x1 = first; x1 < first + count; ++x1)
                columns.push_back(blockStart + x1);
        return;
    }
    // dw x1, rounded, grows strictly with x1 here: at most one x1 gives
    // exactly -W0, and it lies next to the quotient.
    const double at = -b.W0 / b.dw;
    // Written as a negation so that NaN also returns here. It also keeps the quotient near the
    // run, where the cast to int below is valid.
    if (!(at > first - 2.0 && at < first + count + 1.0))
        return;
    const int near = static_cast<int>(std::floor(at));
    // W0 = -10 and dw = 0.5 give a quotient of 20: columns 19 to 22 are tried, and only 20 makes W
    // zero.
    for (int x1 = std::max(first, near - 1); x1 <= std::min(first + count - 1, near + 2); ++x1)
        if (OnHorizon(b, x1))
            columns.push_back(blockStart + x1);
}

}  // namespace

// Must split the row as RowPositions does, with the same blockWidth, or W would be rounded from
// other block starts and the columns could differ. Adds to columns without clearing it.
void RowHorizon(const cv::Matx33d& m, int y, int x0, int count, int blockWidth, std::vector<int>& columns)
{
    CV_Assert(blockWidth > 0);
    for (int x = x0; x < x0 + count;) {
        const int blockStart = x - x % blockWidth;
        const int n = std::min(x0 + count, blockStart + blockWidth) - x;
        BlockHorizon(StartOf(m, y, blockStart), blockStart, x - blockStart, n, columns);
        x += n;
    }
}

// Splits fixed-point positions into a whole source pixel and a remap step. The vector loops take
// full groups and TapOf the remainder, or the whole run when no vector level is on.
void RowTaps(const int* fx, const int* fy, int count, int* x, int* y, int* step)
{
    int i = 0;
#if defined(OSTREVIM_AVX)
    if (UsesAvx512())
        i = TapsAvx512(fx, fy, count, x, y, step);
#endif
#if defined(__SSE2__)
    const __m128i fraction = _mm_set1_epi32(kTabSize - 1);
    const bool sse2 = UsesSse2();
    for (; sse2 && i + 4 <= count; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fx + i));
        const __m128i py = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fy + i));
        // Saturated to 16 bits and widened back, as saturate_cast<short> does.
        const __m128i sx = _mm_packs_epi32(_mm_srai_epi32(px, kTabBits), _mm_srai_epi32(px, kTabBits));
        const __m128i sy = _mm_packs_epi32(_mm_srai_epi32(py, kTabBits), _mm_srai_epi32(py, kTabBits));
        // SSE2 has no widening move with sign: each 16-bit value is paired with itself and shifted
        // down by 16, so 0xFFFE becomes 0xFFFEFFFE and then -2.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), _mm_srai_epi32(_mm_unpacklo_epi16(sx, sx), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), _mm_srai_epi32(_mm_unpacklo_epi16(sy, sy), 16));
        const __m128i s = _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(py, fraction), kTabBits), _mm_and_si128(px, fraction));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(step + i), s);
    }
#endif
    for (; i < count; ++i) {
        const SourceTap t = TapOf(fx[i], fy[i]);
        x[i] = t.x, y[i] = t.y, step[i] = t.step;
    }
}

}  // namespace ostrevim
