#include "cubic_warp.h"

#include "warp_positions.h"

#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ostrevim {
namespace {

constexpr int kWeightBits = 15;  // OpenCV's fixed point for 8-bit remaps
constexpr int kWeightOne = 1 << kWeightBits;

// The 16 weights of a 4 x 4 neighbourhood, row by row, in fixed point.
struct alignas(16) Kernel {
    int16_t w[16];
};

// Cubic convolution weights (a = -0.75) of the four neighbours for a position
// t past the second one, in single precision, the way OpenCV tabulates them.
void CubicWeights(float t, float* w)
{
    const float a = -0.75f;
    w[0] = ((a * (t + 1) - 5 * a) * (t + 1) + 8 * a) * (t + 1) - 4 * a;
    w[1] = ((a + 2) * t - (a + 3)) * t * t + 1;
    w[2] = ((a + 2) * (1 - t) - (a + 3)) * (1 - t) * (1 - t) + 1;
    w[3] = 1.f - w[0] - w[1] - w[2];
}

// OpenCV's table for 8-bit bicubic remaps, built the way it builds it:
// products of the 1-D weights rounded to 15 bits and saturated to 16-bit, then
// the rounding error moved onto the smallest (or largest) of the weights at
// rows and columns 2..3, so that every kernel sums to exactly one. The warps
// here must use the very same weights to give the very same pixels.
std::array<Kernel, kTabSize * kTabSize> KernelTable()
{
    float oneD[kTabSize][4];
    for (int i = 0; i < kTabSize; ++i)
        CubicWeights(i * (1.f / kTabSize), oneD[i]);
    std::array<Kernel, kTabSize * kTabSize> table{};
    for (int i = 0; i < kTabSize; ++i) {
        for (int j = 0; j < kTabSize; ++j) {
            int16_t* w = table[i * kTabSize + j].w;
            int sum = 0;
            for (int k1 = 0; k1 < 4; ++k1)
                for (int k2 = 0; k2 < 4; ++k2)
                    sum += w[k1 * 4 + k2] = cv::saturate_cast<int16_t>(oneD[i][k1] * oneD[j][k2] * float(kWeightOne));
            if (sum == kWeightOne)
                continue;
            const int diff = sum - kWeightOne;
            int smallest = 2 * 4 + 2, largest = 2 * 4 + 2;
            for (int k1 = 2; k1 < 4; ++k1)
                for (int k2 = 2; k2 < 4; ++k2) {
                    const int k = k1 * 4 + k2;
                    if (w[k] < w[smallest])
                        smallest = k;
                    else if (w[k] > w[largest])
                        largest = k;
                }
            const int k = diff < 0 ? largest : smallest;
            w[k] = int16_t(w[k] - diff);
        }
    }
    return table;
}

const std::array<Kernel, kTabSize * kTabSize> kKernels = KernelTable();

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

#if defined(__SSE2__)
// The four products of one row pair each of a 4 x 4 neighbourhood (top-left
// pixel at top, all inside the picture) and its kernel, summed in pairs: four
// partial sums whose total is the weighted sum.
inline __m128i PartialSums(const uchar* top, size_t step, const Kernel& k)
{
    const __m128i rows01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(Load4(top)), _mm_cvtsi32_si128(Load4(top + step)));
    const __m128i rows23 =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(Load4(top + 2 * step)), _mm_cvtsi32_si128(Load4(top + 3 * step)));
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi32(
        _mm_madd_epi16(_mm_unpacklo_epi8(rows01, zero), _mm_load_si128(reinterpret_cast<const __m128i*>(k.w))),
        _mm_madd_epi16(_mm_unpacklo_epi8(rows23, zero), _mm_load_si128(reinterpret_cast<const __m128i*>(k.w + 8))));
}

// Four pixels' partial sums transposed and added: lane i holds pixel i's sum.
inline __m128i AddAcross(__m128i p0, __m128i p1, __m128i p2, __m128i p3)
{
    const __m128i t01lo = _mm_unpacklo_epi32(p0, p1), t01hi = _mm_unpackhi_epi32(p0, p1);
    const __m128i t23lo = _mm_unpacklo_epi32(p2, p3), t23hi = _mm_unpackhi_epi32(p2, p3);
    const __m128i a = _mm_add_epi32(t01lo, t01hi), b = _mm_add_epi32(t23lo, t23hi);
    return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

// FromFixed on four sums at once; the packs saturate as saturate_cast does.
inline int32_t FourFromFixed(__m128i sums)
{
    const __m128i scaled = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kWeightOne >> 1)), kWeightBits);
    const __m128i words = _mm_packs_epi32(scaled, scaled);
    return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}
#endif

// The 4 x 4 neighbourhood whose top-left pixel is at top, all inside the picture.
inline uchar SampleInside(const uchar* top, size_t step, const Kernel& k)
{
#if defined(__SSE2__)
    const __m128i p = PartialSums(top, step, k);
    const __m128i zero = _mm_setzero_si128();
    return uchar(FourFromFixed(AddAcross(p, zero, zero, zero)));
#else
    int sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += k.w[i] * top[(i / 4) * step + i % 4];
    return FromFixed(sum);
#endif
}

// Where the pixels of a row read: whole-pixel positions and remap steps.
struct Taps {
    const int *x, *y, *step;
};

// The picture as plain values: the row loop keeps them in registers, where
// fields read through a cv::Mat would be reloaded after every byte stored.
struct Source {
    const uchar* data;
    size_t step;
    int cols, rows;
    bool roomy;  // at least 4 x 4, else every neighbourhood reaches an edge

    explicit Source(const cv::Mat& grey)
        : data(grey.data), step(grey.step), cols(grey.cols), rows(grey.rows), roomy(grey.cols >= 4 && grey.rows >= 4)
    {
    }
    bool HoldsNeighbourhood(int x, int y) const
    {
        return roomy && unsigned(x - 1) < unsigned(cols - 3) && unsigned(y - 1) < unsigned(rows - 3);
    }
    const uchar* TopLeft(int x, int y) const { return data + (y - 1) * step + (x - 1); }
};

// Near the edge the missing neighbours are mirrored (reflect 101), as OpenCV's
// transparent border does for positions still inside the picture.
uchar SampleNearEdge(const Source& src, int x, int y, const Kernel& k)
{
    int sum = 0;
    for (int i = 0; i < 16; ++i) {
        const int row = cv::borderInterpolate(y - 1 + i / 4, src.rows, cv::BORDER_REFLECT_101);
        const int col = cv::borderInterpolate(x - 1 + i % 4, src.cols, cv::BORDER_REFLECT_101);
        sum += k.w[i] * src.data[row * src.step + col];
    }
    return FromFixed(sum);
}

// One patch pixel; left as it is when its source lies outside the picture.
inline void SampleTap(const Source& src, int x, int y, int step, uchar& out)
{
    if (src.HoldsNeighbourhood(x, y))
        out = SampleInside(src.TopLeft(x, y), src.step, kKernels[step]);
    else if (unsigned(x) < unsigned(src.cols) && unsigned(y) < unsigned(src.rows))
        out = SampleNearEdge(src, x, y, kKernels[step]);
}

// Whether every neighbourhood of the row lies inside the picture, judged from
// its two ends. Along a row where w keeps its sign the source positions run
// monotonically and rounding keeps that order; floating-point round-off can
// still move a middle position by 1/32 pixel, hence a pixel of margin.
bool RowWhollyInside(const Source& src, const cv::Matx33d& m, int y, const Taps& taps, int count)
{
    const double wFirst = m(2, 1) * y + m(2, 2), wLast = wFirst + m(2, 0) * (count - 1);
    if (!((wFirst > 0 && wLast > 0) || (wFirst < 0 && wLast < 0)))
        return false;
    const auto withMargin = [&](int i) {
        return unsigned(taps.x[i] - 2) < unsigned(src.cols - 5) && unsigned(taps.y[i] - 2) < unsigned(src.rows - 5);
    };
    return count > 0 && src.cols > 5 && src.rows > 5 && withMargin(0) && withMargin(count - 1);
}

// A row whose neighbourhoods all lie inside, four pixels at a time.
void SampleInsideRow(const Source src, const Taps taps, int count, uchar* out)
{
    int x = 0;
#if defined(__SSE2__)
    const auto partial = [&](int i) {
        return PartialSums(src.TopLeft(taps.x[i], taps.y[i]), src.step, kKernels[taps.step[i]]);
    };
    for (; x + 4 <= count; x += 4) {
        const int32_t four = FourFromFixed(AddAcross(partial(x), partial(x + 1), partial(x + 2), partial(x + 3)));
        std::memcpy(out + x, &four, 4);
    }
#endif
    for (; x < count; ++x)
        out[x] = SampleInside(src.TopLeft(taps.x[x], taps.y[x]), src.step, kKernels[taps.step[x]]);
}

}  // namespace

CubicWeightExtremes CubicKernelExtremes()
{
    CubicWeightExtremes extremes{0, 0};
    for (const Kernel& k : kKernels) {
        int magnitudes = 0, negatives = 0;
        for (int16_t w : k.w) {
            magnitudes += std::abs(int(w));
            negatives += w < 0 ? -int(w) : 0;
        }
        extremes.magnitudes = std::max(extremes.magnitudes, magnitudes);
        extremes.negatives = std::max(extremes.negatives, negatives);
    }
    return extremes;
}

void CubicGreyAt(const cv::Mat& grey, const int* tapX, const int* tapY, const int* steps, int count, uchar* out)
{
    SampleInsideRow(Source(grey), Taps{tapX, tapY, steps}, count, out);
}

void WarpCubicGrey(const cv::Mat& grey, const cv::Mat& matrix, cv::Mat& patch)
{
    CV_Assert(grey.type() == CV_8UC1 && patch.type() == CV_8UC1);
    const cv::Matx33d m = PatchToSource(matrix);
    const Source source(grey);
    const int blockWidth = WarpBlockWidth(patch.size());
    std::vector<int> fx(patch.cols), fy(patch.cols), tx(patch.cols), ty(patch.cols), step(patch.cols);
    const Taps taps{tx.data(), ty.data(), step.data()};
    for (int y = 0; y < patch.rows; ++y) {
        RowPositions(m, y, 0, patch.cols, blockWidth, fx.data(), fy.data());
        RowTaps(fx.data(), fy.data(), patch.cols, tx.data(), ty.data(), step.data());
        uchar* out = patch.ptr<uchar>(y);
        if (RowWhollyInside(source, m, y, taps, patch.cols))
            SampleInsideRow(source, taps, patch.cols, out);
        else
            for (int x = 0; x < patch.cols; ++x)
                SampleTap(source, tx[x], ty[x], step[x], out[x]);
    }
}

}  // namespace ostrevim
