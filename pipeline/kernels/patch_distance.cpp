// OpenCV 4.6's cv::norm(a, b, NORM_RELATIVE | NORM_L2), bit for bit; tied to
// it by tests/equivalence_test.cpp and tests/tie_frames_test.cpp at every
// vector level (more in the header).

#include "kernels/patch_distance.h"

#include "kernels/cpu_features.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OSTREVIM_AVX512 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace ostrevim {
namespace {

#if defined(__SSE2__)
// Adds the squares of 16 byte differences to four 32-bit lanes.
inline __m128i AddSquares(__m128i lanes, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
    return _mm_add_epi32(lanes, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
}

int64_t SumOfLanes(__m128i lanes)
{
    alignas(16) int32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
    return int64_t(parts[0]) + parts[1] + parts[2] + parts[3];
}
#endif

#if defined(OSTREVIM_AVX512)
// The squares of whole 64-byte blocks; how far it got in *done.
__attribute__((target("avx512bw"))) int64_t SquaresAvx512(const uchar* a, const uchar* b, int count, int& done)
{
    const __m512i zero = _mm512_setzero_si512();
    __m512i lanes = zero;
    int x = 0;
    for (; x + 64 <= count; x += 64) {
        const __m512i va = _mm512_loadu_si512(a + x), vb = _mm512_loadu_si512(b + x);
        const __m512i d = _mm512_or_si512(_mm512_subs_epu8(va, vb), _mm512_subs_epu8(vb, va));
        const __m512i lo = _mm512_unpacklo_epi8(d, zero), hi = _mm512_unpackhi_epi8(d, zero);
        lanes = _mm512_add_epi32(lanes, _mm512_add_epi32(_mm512_madd_epi16(lo, lo), _mm512_madd_epi16(hi, hi)));
    }
    done = x;
    alignas(64) int32_t parts[16];
    _mm512_store_si512(parts, lanes);
    int64_t sum = 0;
    for (int32_t p : parts)
        sum += p;
    return sum;
}
#endif

}  // namespace

// Each 32-bit lane takes four squares per 16 pixels: a row would need over
// 130 000 pixels to overflow one.
int64_t RowSquaredDistance(const uchar* a, const uchar* b, int count)
{
    int64_t sum = 0;
    int x = 0;
#if defined(OSTREVIM_AVX512)
    if (UsesAvx512bw())
        sum = SquaresAvx512(a, b, count, x);
#endif
#if defined(__SSE2__)
    const bool sse2 = UsesSse2();
    __m128i lanes = _mm_setzero_si128();
    for (; sse2 && x + 16 <= count; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // |a - b|: one of the two saturated differences is zero.
        lanes = AddSquares(lanes, _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va)));
    }
    if (sse2 && x + 8 <= count) {  // a patch row of 200 ends in 8
        const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x));
        lanes = AddSquares(lanes, _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va)));
        x += 8;
    }
    sum += SumOfLanes(lanes);
#endif
    for (; x < count; ++x) {
        const int d = a[x] - b[x];
        sum += d * d;
    }
    return sum;
}

int64_t SquaredDistance(const cv::Mat& a, const cv::Mat& b)
{
    CV_Assert(a.type() == CV_8UC1 && b.type() == CV_8UC1 && a.size() == b.size());
    int64_t sum = 0;
    for (int y = 0; y < a.rows; ++y)
        sum += RowSquaredDistance(a.ptr<uchar>(y), b.ptr<uchar>(y), a.cols);
    return sum;
}

int64_t SquaredNorm(const cv::Mat& picture)
{
    CV_Assert(picture.type() == CV_8UC1);
    const std::vector<uchar> zeros(picture.cols, 0);
    int64_t sum = 0;
    for (int y = 0; y < picture.rows; ++y)
        sum += RowSquaredDistance(picture.ptr<uchar>(y), zeros.data(), picture.cols);
    return sum;
}

double RelativeFromSquares(int64_t squared, int64_t squaredNormOfB)
{
    // As OpenCV divides: by the norm plus DBL_EPSILON, so an all-black b gives a huge value, not a fault.
    return std::sqrt(double(squared)) / (std::sqrt(double(squaredNormOfB)) + DBL_EPSILON);
}

double RelativeDistance(const cv::Mat& a, const cv::Mat& b, int64_t squaredNormOfB)
{
    return RelativeFromSquares(SquaredDistance(a, b), squaredNormOfB);
}

int64_t SquaresReaching(double limit, int64_t squaredNorm, int64_t most)
{
    if (!(limit > 0.0))
        return 0;
    if (RelativeFromSquares(most, squaredNorm) < limit)
        return most + 1;
    const double root = limit * (std::sqrt(double(squaredNorm)) + DBL_EPSILON);
    int64_t s = std::min<int64_t>(most, int64_t(root * root));  // a few steps off at most
    while (s > 0 && RelativeFromSquares(s - 1, squaredNorm) >= limit)
        --s;
    while (RelativeFromSquares(s, squaredNorm) < limit)
        ++s;
    return s;
}

}  // namespace ostrevim
