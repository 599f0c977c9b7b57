#include "cubic_warp.h"

#include "warp_positions.h"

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

// Where one patch pixel reads: the neighbourhood around (x, y) with its kernel.
struct Tap {
    int x, y;
    const Kernel* kernel;
};

inline Tap TapAt(int fx, int fy)
{
    return {fx >> kTabBits, fy >> kTabBits, &kKernels[(fy & (kTabSize - 1)) * kTabSize + (fx & (kTabSize - 1))]};
}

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
    bool HoldsNeighbourhood(const Tap& t) const
    {
        return roomy && unsigned(t.x - 1) < unsigned(cols - 3) && unsigned(t.y - 1) < unsigned(rows - 3);
    }
    const uchar* TopLeft(const Tap& t) const { return data + (t.y - 1) * step + (t.x - 1); }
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
inline void SampleTap(const Source& src, const Tap& t, uchar& out)
{
    if (src.HoldsNeighbourhood(t))
        out = SampleInside(src.TopLeft(t), src.step, *t.kernel);
    else if (unsigned(t.x) < unsigned(src.cols) && unsigned(t.y) < unsigned(src.rows))
        out = SampleNearEdge(src, t.x, t.y, *t.kernel);
}

// Whether every neighbourhood of the row lies inside the picture, judged from
// its two ends. Along a row where w keeps its sign the source positions run
// monotonically and rounding keeps that order; floating-point round-off can
// still move a middle position by 1/32 pixel, hence a pixel of margin.
bool RowWhollyInside(const Source& src, const cv::Matx33d& m, int y, const int* fx, const int* fy, int count)
{
    const double wFirst = m(2, 1) * y + m(2, 2), wLast = wFirst + m(2, 0) * (count - 1);
    if (!((wFirst > 0 && wLast > 0) || (wFirst < 0 && wLast < 0)))
        return false;
    const auto withMargin = [&](const Tap& t) {
        return unsigned(t.x - 2) < unsigned(src.cols - 5) && unsigned(t.y - 2) < unsigned(src.rows - 5);
    };
    return count > 0 && src.cols > 5 && src.rows > 5 && withMargin(TapAt(fx[0], fy[0])) &&
           withMargin(TapAt(fx[count - 1], fy[count - 1]));
}

// A row whose neighbourhoods all lie inside, four pixels at a time.
void SampleInsideRow(const Source src, const int* fx, const int* fy, int count, uchar* out)
{
    int x = 0;
#if defined(__SSE2__)
    const auto partial = [&](int i) {
        const Tap t = TapAt(fx[i], fy[i]);
        return PartialSums(src.TopLeft(t), src.step, *t.kernel);
    };
    for (; x + 4 <= count; x += 4) {
        const int32_t four = FourFromFixed(AddAcross(partial(x), partial(x + 1), partial(x + 2), partial(x + 3)));
        std::memcpy(out + x, &four, 4);
    }
#endif
    for (; x < count; ++x) {
        const Tap t = TapAt(fx[x], fy[x]);
        out[x] = SampleInside(src.TopLeft(t), src.step, *t.kernel);
    }
}

// Any other row, pixel by pixel.
void SampleRowChecked(const Source src, const int* fx, const int* fy, int count, uchar* out)
{
    for (int x = 0; x < count; ++x)
        SampleTap(src, TapAt(fx[x], fy[x]), out[x]);
}

}  // namespace

void WarpCubicGrey(const cv::Mat& grey, const cv::Mat& matrix, cv::Mat& patch)
{
    CV_Assert(grey.type() == CV_8UC1 && patch.type() == CV_8UC1);
    const cv::Matx33d m = PatchToSource(matrix);
    const Source source(grey);
    std::vector<int> fx(patch.cols), fy(patch.cols);
    for (int y = 0; y < patch.rows; ++y) {
        RowPositions(m, y, patch.cols, fx.data(), fy.data());
        if (RowWhollyInside(source, m, y, fx.data(), fy.data(), patch.cols))
            SampleInsideRow(source, fx.data(), fy.data(), patch.cols, patch.ptr<uchar>(y));
        else
            SampleRowChecked(source, fx.data(), fy.data(), patch.cols, patch.ptr<uchar>(y));
    }
}

}  // namespace ostrevim
