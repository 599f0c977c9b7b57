#include "cubic_warp.h"

#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrevim {
namespace {

constexpr int kTabBits = 5;  // source positions are rounded to 1/32 pixel, as OpenCV does
constexpr int kTabSize = 1 << kTabBits;
constexpr int kWeightBits = 14;  // a weight of 1 still fits a signed 16-bit lane
constexpr int kWeightOne = 1 << kWeightBits;

// The 16 weights of a 4 x 4 neighbourhood, row by row, in fixed point.
struct alignas(16) Kernel {
    int16_t w[16];
};

// Cubic convolution weights (a = -0.75, OpenCV's kernel) of the four
// neighbours for a position t (0 <= t < 1) past the second one.
constexpr std::array<double, 4> CubicWeights(double t)
{
    constexpr double a = -0.75;
    const double w0 = ((a * (t + 1) - 5 * a) * (t + 1) + 8 * a) * (t + 1) - 4 * a;
    const double w1 = ((a + 2) * t - (a + 3)) * t * t + 1;
    const double w2 = ((a + 2) * (1 - t) - (a + 3)) * (1 - t) * (1 - t) + 1;
    return {w0, w1, w2, 1 - w0 - w1 - w2};
}

constexpr int RoundToInt(double v) { return v >= 0 ? int(v + 0.5) : -int(-v + 0.5); }

// Every (x step, y step) kernel; rounding is moved onto the largest weight so
// that each kernel sums to exactly one and flat regions stay flat.
constexpr std::array<Kernel, kTabSize * kTabSize> KernelTable()
{
    std::array<Kernel, kTabSize * kTabSize> table{};
    for (int ay = 0; ay < kTabSize; ++ay) {
        for (int ax = 0; ax < kTabSize; ++ax) {
            const std::array<double, 4> wy = CubicWeights(double(ay) / kTabSize);
            const std::array<double, 4> wx = CubicWeights(double(ax) / kTabSize);
            Kernel& k = table[ay * kTabSize + ax];
            int sum = 0, largest = 0;
            for (int i = 0; i < 16; ++i) {
                k.w[i] = int16_t(RoundToInt(wy[i / 4] * wx[i % 4] * kWeightOne));
                sum += k.w[i];
                if (k.w[i] > k.w[largest])
                    largest = i;
            }
            k.w[largest] = int16_t(k.w[largest] + kWeightOne - sum);
        }
    }
    return table;
}

constexpr std::array<Kernel, kTabSize * kTabSize> kKernels = KernelTable();

inline uchar FromFixed(int sum)
{
    return cv::saturate_cast<uchar>((sum + (kWeightOne >> 1)) >> kWeightBits);
}

inline int32_t Load4(const uchar* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The 4 x 4 neighbourhood whose top-left pixel is at top, all inside the picture.
inline uchar SampleInside(const uchar* top, size_t step, const Kernel& k)
{
#if defined(__SSE2__)
    // The four rows side by side in 16 lanes, weighted and summed in pairs.
    const __m128i rows01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(Load4(top)), _mm_cvtsi32_si128(Load4(top + step)));
    const __m128i rows23 =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(Load4(top + 2 * step)), _mm_cvtsi32_si128(Load4(top + 3 * step)));
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = _mm_add_epi32(
        _mm_madd_epi16(_mm_unpacklo_epi8(rows01, zero), _mm_load_si128(reinterpret_cast<const __m128i*>(k.w))),
        _mm_madd_epi16(_mm_unpacklo_epi8(rows23, zero), _mm_load_si128(reinterpret_cast<const __m128i*>(k.w + 8))));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return FromFixed(_mm_cvtsi128_si32(sums));
#else
    int sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += k.w[i] * top[(i / 4) * step + i % 4];
    return FromFixed(sum);
#endif
}

// Near the edge the missing neighbours are mirrored (reflect 101), as OpenCV's
// transparent border does for positions still inside the picture.
uchar SampleNearEdge(const cv::Mat& grey, int x, int y, const Kernel& k)
{
    int sum = 0;
    for (int i = 0; i < 16; ++i) {
        const int row = cv::borderInterpolate(y - 1 + i / 4, grey.rows, cv::BORDER_REFLECT_101);
        const int col = cv::borderInterpolate(x - 1 + i % 4, grey.cols, cv::BORDER_REFLECT_101);
        sum += k.w[i] * grey.at<uchar>(row, col);
    }
    return FromFixed(sum);
}

// The source positions of patch row y, in 1/32 pixels, rounded to nearest as
// warpPerspective computes them. Positions beyond the int range come out as
// INT_MIN, far outside the picture, where OpenCV's saturation puts them too.
void RowPositions(const cv::Matx33d& m, int y, int count, int* fx, int* fy)
{
    const double x0 = m(0, 1) * y + m(0, 2), y0 = m(1, 1) * y + m(1, 2), w0 = m(2, 1) * y + m(2, 2);
    int x = 0;
#if defined(__SSE2__)
    for (; x + 2 <= count; x += 2) {
        const __m128d xs = _mm_set_pd(x + 1, x);
        __m128d w = _mm_add_pd(_mm_set1_pd(w0), _mm_mul_pd(_mm_set1_pd(m(2, 0)), xs));
        const __m128d atHorizon = _mm_cmpeq_pd(w, _mm_setzero_pd());
        w = _mm_andnot_pd(atHorizon, _mm_div_pd(_mm_set1_pd(kTabSize), w));
        const __m128d sx = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(x0), _mm_mul_pd(_mm_set1_pd(m(0, 0)), xs)), w);
        const __m128d sy = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(y0), _mm_mul_pd(_mm_set1_pd(m(1, 0)), xs)), w);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fx + x), _mm_cvtpd_epi32(sx));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fy + x), _mm_cvtpd_epi32(sy));
    }
#endif
    for (; x < count; ++x) {
        double w = w0 + m(2, 0) * x;
        w = w ? kTabSize / w : 0.0;
        fx[x] = cvRound((x0 + m(0, 0) * x) * w);
        fy[x] = cvRound((y0 + m(1, 0) * x) * w);
    }
}

}  // namespace

void WarpCubicGrey(const cv::Mat& grey, const cv::Mat& matrix, cv::Mat& patch)
{
    CV_Assert(grey.type() == CV_8UC1 && patch.type() == CV_8UC1);
    cv::Matx33d m;
    cv::Mat(matrix).convertTo(cv::Mat(3, 3, CV_64F, m.val), CV_64F);
    cv::invert(m, m);  // patch to source, inverted as warpPerspective does
    const bool roomy = grey.cols >= 4 && grey.rows >= 4;  // else every neighbourhood reaches an edge
    const unsigned innerWidth = grey.cols - 3, innerHeight = grey.rows - 3;
    std::vector<int> fx(patch.cols), fy(patch.cols);
    for (int y = 0; y < patch.rows; ++y) {
        uchar* out = patch.ptr<uchar>(y);
        RowPositions(m, y, patch.cols, fx.data(), fy.data());
        for (int x = 0; x < patch.cols; ++x) {
            const int sx = fx[x] >> kTabBits, sy = fy[x] >> kTabBits;
            const Kernel& k = kKernels[(fy[x] & (kTabSize - 1)) * kTabSize + (fx[x] & (kTabSize - 1))];
            if (roomy && unsigned(sx - 1) < innerWidth && unsigned(sy - 1) < innerHeight)
                out[x] = SampleInside(grey.ptr<uchar>(sy - 1) + (sx - 1), grey.step, k);
            else if (unsigned(sx) < unsigned(grey.cols) && unsigned(sy) < unsigned(grey.rows))
                out[x] = SampleNearEdge(grey, sx, sy, k);
            // else transparent: the source lies outside the picture
        }
    }
}

}  // namespace ostrevim
