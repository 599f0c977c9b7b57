// OpenCV 4.6's cv::warpPerspective (INTER_CUBIC, BORDER_TRANSPARENT) and
// cv::cvtColor(COLOR_RGB2GRAY), bit for bit; tied to them by
// tests/equivalence_test.cpp and tests/tie_frames_test.cpp at every vector
// level (more in the header).

#include "kernels/cubic_warp.h"

#include "kernels/cpu_features.h"
#include "kernels/warp_positions.h"

#include <opencv2/core.hpp>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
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

// cvtColor's COLOR_RGB2GRAY for 8 bits: 15-bit weights of the channels in
// memory order, rounded (checked against it for every colour).
constexpr int kGreyBits = 15;
constexpr int kGreyWeights[3] = {9798, 19235, 3735};

inline uchar GreyOf(int c0, int c1, int c2)
{
    return uchar((c0 * kGreyWeights[0] + c1 * kGreyWeights[1] + c2 * kGreyWeights[2] + (1 << (kGreyBits - 1))) >>
                 kGreyBits);
}

// Where the pixels of a row read: whole-pixel positions and remap steps.
struct Taps {
    const int *x, *y, *step;
};

// The picture as plain values: the row loop keeps them in registers, where
// fields read through a cv::Mat would be reloaded after every byte stored.
struct Source {
    const uchar* data;
    const uchar* end;  // one past the last byte of the last row
    size_t step;
    int cols, rows;
    bool roomy;  // at least 4 x 4, else every neighbourhood reaches an edge
    // At least 4 x 5, for the wide reads below, and under 2 GB, for their
    // 32-bit offsets.
    bool wide;

    explicit Source(const cv::Mat& colour)
        : data(colour.data), end(colour.dataend), step(colour.step), cols(colour.cols), rows(colour.rows),
          roomy(colour.cols >= 4 && colour.rows >= 4),
          wide(colour.cols >= 4 && colour.rows >= 5 && double(colour.step) * colour.rows < double(INT_MAX))
    {
    }
    bool Reads(int x, int y) const { return unsigned(x) < unsigned(cols) && unsigned(y) < unsigned(rows); }
    bool HoldsNeighbourhood(int x, int y) const
    {
        return roomy && unsigned(x - 1) < unsigned(cols - 3) && unsigned(y - 1) < unsigned(rows - 3);
    }
    const uchar* TopLeft(int x, int y) const { return data + (y - 1) * step + (x - 1) * 3; }
    // HoldsNeighbourhood, and not in the last three rows, so that the wide
    // reads past a neighbourhood row stay in the next row.
    bool FitsWide(int x, int y) const
    {
        return wide && unsigned(x - 1) <= unsigned(cols - 4) && unsigned(y - 1) <= unsigned(rows - 5);
    }
};

// Where the 4 x 4 neighbourhood of a tap that reads the picture lies: its
// rows and the byte offsets of its columns, mirrored at the edges.
struct Neighbourhood {
    const uchar* rows[4];
    int cols[4];
};

Neighbourhood NeighbourhoodAt(const Source& src, int x, int y)
{
    const bool inside = src.HoldsNeighbourhood(x, y);
    Neighbourhood n;
    for (int j = 0; j < 4; ++j) {
        const int row = inside ? y - 1 + j : cv::borderInterpolate(y - 1 + j, src.rows, cv::BORDER_REFLECT_101);
        n.rows[j] = src.data + row * src.step;
        n.cols[j] = 3 * (inside ? x - 1 + j : cv::borderInterpolate(x - 1 + j, src.cols, cv::BORDER_REFLECT_101));
    }
    return n;
}

// The three warped channels of one pixel; false, and nothing written, when
// its source lies outside the picture. Near the edge the missing neighbours
// are mirrored (reflect 101), as OpenCV's transparent border does for
// positions still inside the picture.
bool ChannelsPlain(const Source& src, int x, int y, const Kernel& k, uchar* channels)
{
    if (!src.Reads(x, y))
        return false;
    const Neighbourhood n = NeighbourhoodAt(src, x, y);
    int sums[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const uchar* p = n.rows[i / 4] + n.cols[i % 4];
        for (int c = 0; c < 3; ++c)
            sums[c] += k.w[i] * p[c];
    }
    for (int c = 0; c < 3; ++c)
        channels[c] = FromFixed(sums[c]);
    return true;
}

void GreyPlain(const Source& src, const Taps& taps, int i, uchar* out)
{
    uchar c[3];
    if (ChannelsPlain(src, taps.x[i], taps.y[i], kKernels[taps.step[i]], c))
        out[i] = GreyOf(c[0], c[1], c[2]);
}

void ColourPlain(const Source& src, const Taps& taps, int i, uchar* out)
{
    ChannelsPlain(src, taps.x[i], taps.y[i], kKernels[taps.step[i]], out + 3 * i);
}

void GreyRowPlain(const Source& src, const Taps& taps, int count, uchar* out)
{
    for (int i = 0; i < count; ++i)
        GreyPlain(src, taps, i, out);
}

void ColourRowPlain(const Source& src, const Taps& taps, int count, uchar* out)
{
    for (int i = 0; i < count; ++i)
        ColourPlain(src, taps, i, out);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define OSTREVIM_AVX2 1

// One neighbourhood row times its kernel row, the row's four weights in every
// 64-bit lane: sums in pairs of channel 0, of channel 1 (low half) and of
// channel 2 (high half), pixels 0 and 1 then 2 and 3.
__attribute__((target("avx2"), always_inline)) inline __m256i RowProducts(const uchar* row, const int16_t* weights)
{
    const __m256i spread = _mm256_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 1, -1, 4, -1, 7, -1, 10, -1,  //
                                            2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m256i pixels = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(bytes), spread);
    long long four;
    std::memcpy(&four, weights, sizeof four);
    return _mm256_madd_epi16(pixels, _mm256_set1_epi64x(four));
}

// The pair sums of a whole 4 x 4 neighbourhood (top-left pixel at top). Each
// row's 16 bytes must be readable.
__attribute__((target("avx2"), always_inline)) inline __m256i ChannelSums(const uchar* top, size_t step,
                                                                         const Kernel& k)
{
    return _mm256_add_epi32(_mm256_add_epi32(RowProducts(top, k.w), RowProducts(top + step, k.w + 4)),
                            _mm256_add_epi32(RowProducts(top + 2 * step, k.w + 8), RowProducts(top + 3 * step, k.w + 12)));
}

// FromFixed on two pixels' pair sums: channels 0 and 1 of both in the low
// half, channel 2 in the high half.
__attribute__((target("avx2"), always_inline)) inline __m256i TwoPixels(__m256i a, __m256i b)
{
    const __m256i fixed =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(a, b), _mm256_set1_epi32(kWeightOne >> 1)), kWeightBits);
    return _mm256_min_epi32(_mm256_max_epi32(fixed, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// For taps i .. i + 7: the byte offsets of their neighbourhoods in the
// picture and their kernels' numbers. Bits 4k .. 4k + 3 of the mask are set
// when tap i + k reads a whole neighbourhood with room for ChannelSums' wide
// reads: none in the picture's last three rows, so the bytes past a
// neighbourhood row belong to the next.
__attribute__((target("avx2"), always_inline)) inline uint32_t EightOffsets(const Source& src, const Taps& taps, int i,
                                                                       int32_t* at, int32_t* kernel)
{
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i x = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.x + i)), one);
    const __m256i y = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.y + i)), one);
    // Unsigned: a negative coordinate is far above either limit.
    const __m256i lastX = _mm256_set1_epi32(src.cols - 4), lastY = _mm256_set1_epi32(src.rows - 5);
    const __m256i fits = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(x, lastX), lastX),
                                          _mm256_cmpeq_epi32(_mm256_max_epu32(y, lastY), lastY));
    const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(int(src.step))),
                                             _mm256_add_epi32(x, _mm256_add_epi32(x, x)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    _mm256_store_si256(reinterpret_cast<__m256i*>(kernel),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.step + i)));
    return uint32_t(_mm256_movemask_epi8(fits));
}

// The three channels of one pixel whose neighbourhood fits the wide reads.
__attribute__((target("avx2"), always_inline)) inline void OnePixel(const uchar* top, size_t step, const Kernel& k,
                                                                   uchar* channels)
{
    alignas(32) int32_t c[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(c), TwoPixels(ChannelSums(top, step, k), _mm256_setzero_si256()));
    channels[0] = uchar(c[0]), channels[1] = uchar(c[1]), channels[2] = uchar(c[4]);
}

// The channels of a tap whose neighbourhood does not fit the wide reads
// (at an edge, mirrored there): copied out, then the vector kernel. False,
// and nothing written, when the tap reads nothing, as most such taps beside a
// painted marker do.
__attribute__((target("avx2"))) bool ChannelsCopied(const Source& src, int x, int y, const Kernel& k,
                                                    uchar* channels)
{
    if (!src.Reads(x, y))
        return false;
    const Neighbourhood n = NeighbourhoodAt(src, x, y);
    uchar copy[4][16] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            std::memcpy(&copy[j][3 * i], n.rows[j] + n.cols[i], 3);
    OnePixel(copy[0], sizeof copy[0], k, channels);
    return true;
}

// One tap, by the vector kernel, reading the picture in place where its
// neighbourhood fits the wide reads.
__attribute__((target("avx2"), always_inline)) inline void GreyOne(const Source& src, const Taps& taps, int i, bool fits,
                                                                  uchar* out)
{
    uchar c[3];
    if (fits)
        OnePixel(src.TopLeft(taps.x[i], taps.y[i]), src.step, kKernels[taps.step[i]], c);
    else if (!ChannelsCopied(src, taps.x[i], taps.y[i], kKernels[taps.step[i]], c))
        return;
    out[i] = GreyOf(c[0], c[1], c[2]);
}

__attribute__((target("avx2"), always_inline)) inline void ColourOne(const Source& src, const Taps& taps, int i,
                                                                    bool fits, uchar* out)
{
    if (fits)
        OnePixel(src.TopLeft(taps.x[i], taps.y[i]), src.step, kKernels[taps.step[i]], out + 3 * i);
    else
        ChannelsCopied(src, taps.x[i], taps.y[i], kKernels[taps.step[i]], out + 3 * i);
}

// FromFixed and GreyOf for eight pixels whose neighbourhoods fit the wide
// reads, written to out[0..7]. All eight are reduced together: four pair
// sums of two pixels each, then one rounding and one store.
__attribute__((target("avx2"), always_inline)) inline void EightGreys(const uchar* data, size_t step,
                                                                     const int32_t* at, const int32_t* kernel,
                                                                     uchar* out)
{
    // The channels are 0..255, so 16-bit products of them are exact.
    const __m256i weights = _mm256_setr_epi16(kGreyWeights[0], 0, kGreyWeights[1], 0, kGreyWeights[0], 0,
                                              kGreyWeights[1], 0, kGreyWeights[2], 0, 0, 0, kGreyWeights[2], 0, 0, 0);
    __m256i terms[4];
    for (int j = 0; j < 4; ++j) {
        const __m256i a = ChannelSums(data + at[2 * j], step, kKernels[kernel[2 * j]]);
        const __m256i b = ChannelSums(data + at[2 * j + 1], step, kKernels[kernel[2 * j + 1]]);
        terms[j] = _mm256_madd_epi16(TwoPixels(a, b), weights);
    }
    // Per half: channels 0 and 1 of pixels 0..3 (4..7) low, channel 2 high.
    const __m256i first = _mm256_hadd_epi32(terms[0], terms[1]), second = _mm256_hadd_epi32(terms[2], terms[3]);
    const __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(first, second, 0x20),
                                          _mm256_permute2x128_si256(first, second, 0x31));
    const __m256i grey = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(1 << (kGreyBits - 1))), kGreyBits);
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(grey), _mm256_extracti128_si256(grey, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// Eight pixels whose neighbourhoods fit the wide reads, their channels
// written out in memory order to out[0..23], without a trip through memory.
__attribute__((target("avx2"), always_inline)) inline void EightColours(const uchar* data, size_t step,
                                                                       const int32_t* at, const int32_t* kernel,
                                                                       uchar* out)
{
    __m256i pairs[4];  // per two pixels: channels 0 and 1 of both low, channel 2 high
    for (int j = 0; j < 4; ++j)
        pairs[j] = TwoPixels(ChannelSums(data + at[2 * j], step, kKernels[kernel[2 * j]]),
                             ChannelSums(data + at[2 * j + 1], step, kKernels[kernel[2 * j + 1]]));
    // Low half: channels 0 and 1 of pixels 0..7 in turn; high half: channel 2
    // of pixels 0..7, every other byte.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(pairs[0], pairs[1]),
                                              _mm256_packs_epi32(pairs[2], pairs[3]));
    const __m128i first = _mm256_castsi256_si128(bytes), third = _mm256_extracti128_si256(bytes, 1);
    const __m128i fromFirst0 = _mm_setr_epi8(0, 1, -1, 2, 3, -1, 4, 5, -1, 6, 7, -1, 8, 9, -1, 10);
    const __m128i fromThird0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 2, -1, -1, 4, -1, -1, 6, -1, -1, 8, -1);
    const __m128i fromFirst1 = _mm_setr_epi8(11, -1, 12, 13, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromThird1 = _mm_setr_epi8(-1, 10, -1, -1, 12, -1, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_shuffle_epi8(first, fromFirst0), _mm_shuffle_epi8(third, fromThird0)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16),
                     _mm_or_si128(_mm_shuffle_epi8(first, fromFirst1), _mm_shuffle_epi8(third, fromThird1)));
}

// GreyOne or ColourOne.
template <bool kColour>
__attribute__((target("avx2"), always_inline)) inline void OneOf(const Source& src, const Taps& taps, int i, bool fits,
                                                                uchar* out)
{
    if constexpr (kColour)
        ColourOne(src, taps, i, fits, out);
    else
        GreyOne(src, taps, i, fits, out);
}

// A row of taps, eight at a time where all eight fit the wide reads: grey
// bytes, or colour pixels of three bytes.
template <bool kColour>
__attribute__((target("avx2"))) void RowAvx2(const Source src, const Taps taps, int count, uchar* out)
{
    int x = 0;
    for (; src.wide && x + 8 <= count; x += 8) {
        alignas(32) int32_t at[8], kernel[8];
        const uint32_t fit = EightOffsets(src, taps, x, at, kernel);
        if (fit != 0xFFFFFFFFu) {
            for (int k = 0; k < 8; ++k)
                OneOf<kColour>(src, taps, x + k, fit >> (4 * k) & 1, out);
        } else if constexpr (kColour) {
            EightColours(src.data, src.step, at, kernel, out + 3 * x);
        } else {
            EightGreys(src.data, src.step, at, kernel, out + x);
        }
    }
    for (; x < count; ++x)
        OneOf<kColour>(src, taps, x, src.FitsWide(taps.x[x], taps.y[x]), out);
}
#endif

void GreyRow(const Source& src, const Taps& taps, int count, uchar* out)
{
#if defined(OSTREVIM_AVX2)
    if (UsesAvx2())
        return RowAvx2<false>(src, taps, count, out);
#endif
    GreyRowPlain(src, taps, count, out);
}

void ColourRow(const Source& src, const Taps& taps, int count, uchar* out)
{
#if defined(OSTREVIM_AVX2)
    if (UsesAvx2())
        return RowAvx2<true>(src, taps, count, out);
#endif
    ColourRowPlain(src, taps, count, out);
}

}  // namespace

void CubicGreyAt(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count, uchar* out)
{
    CV_Assert(colour.type() == CV_8UC3);
    GreyRow(Source(colour), Taps{tapX, tapY, steps}, count, out);
}

void CubicGreyAtPlain(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count,
                      uchar* out)
{
    CV_Assert(colour.type() == CV_8UC3);
    GreyRowPlain(Source(colour), Taps{tapX, tapY, steps}, count, out);
}

void CubicColourAt(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count, uchar* out)
{
    CV_Assert(colour.type() == CV_8UC3);
    ColourRow(Source(colour), Taps{tapX, tapY, steps}, count, out);
}

void CubicColourAtPlain(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count,
                        uchar* out)
{
    CV_Assert(colour.type() == CV_8UC3);
    ColourRowPlain(Source(colour), Taps{tapX, tapY, steps}, count, out);
}

namespace {

// The taps of every row of region in the whole-target warp, handed to
// paint(y, taps): those on the map's horizon read nothing (warpPerspective
// paints the source's pixel (0, 0) there, a whole row for a level horizon,
// though nothing of the picture maps there).
template <typename PaintRow>
void ForEachRowOfWarp(const cv::Matx33d& targetToSource, cv::Size target, cv::Rect region, PaintRow paint)
{
    const int blockWidth = WarpBlockWidth(target);
    std::vector<int> fx(region.width), fy(region.width), tx(region.width), ty(region.width), step(region.width);
    std::vector<int> horizon;
    for (int y = region.y; y < region.y + region.height; ++y) {
        RowPositions(targetToSource, y, region.x, region.width, blockWidth, fx.data(), fy.data());
        RowTaps(fx.data(), fy.data(), region.width, tx.data(), ty.data(), step.data());
        horizon.clear();
        RowHorizon(targetToSource, y, region.x, region.width, blockWidth, horizon);
        for (int x : horizon)
            tx[x - region.x] = SHRT_MIN;  // reads nothing
        paint(y, Taps{tx.data(), ty.data(), step.data()});
    }
}

}  // namespace

void WarpCubicInto(const cv::Mat& colour, const cv::Matx33d& targetToSource, cv::Mat& target, cv::Rect region)
{
    CV_Assert(colour.type() == CV_8UC3 && target.type() == CV_8UC3);
    region &= cv::Rect(cv::Point(0, 0), target.size());
    const Source source(colour);
    ForEachRowOfWarp(targetToSource, target.size(), region, [&](int y, const Taps& taps) {
        ColourRow(source, taps, region.width, target.ptr<uchar>(y) + 3 * region.x);
    });
}

uchar BlendOver(uchar frame, uchar premultiplied, uchar coverage)
{
    return uchar(std::min(255, premultiplied + (frame * (255 - coverage) + 127) / 255));
}

void BlendCubicInto(const cv::Mat& premultiplied, const cv::Mat& coverage, const cv::Matx33d& targetToSource,
                    cv::Mat& target, cv::Rect region)
{
    CV_Assert(premultiplied.type() == CV_8UC3 && coverage.type() == CV_8UC3 && target.type() == CV_8UC3 &&
              premultiplied.size() == coverage.size());
    region &= cv::Rect(cv::Point(0, 0), target.size());
    const Source colour(premultiplied), alpha(coverage);
    std::vector<uchar> c(3 * size_t(region.width)), a(3 * size_t(region.width));
    ForEachRowOfWarp(targetToSource, target.size(), region, [&](int y, const Taps& taps) {
        // A tap that reads nothing keeps 0 in both: the frame shows whole.
        std::fill(c.begin(), c.end(), uchar(0));
        std::fill(a.begin(), a.end(), uchar(0));
        ColourRow(colour, taps, region.width, c.data());
        ColourRow(alpha, taps, region.width, a.data());
        uchar* out = target.ptr<uchar>(y) + 3 * region.x;
        for (size_t i = 0; i < c.size(); ++i)
            out[i] = BlendOver(out[i], c[i], a[i]);
    });
}

void WarpCubicToGrey(const cv::Mat& colour, const cv::Mat& matrix, cv::Mat& patch)
{
    CV_Assert(colour.type() == CV_8UC3 && patch.type() == CV_8UC1);
    const cv::Matx33d m = PatchToSource(matrix);
    const Source source(colour);
    const int blockWidth = WarpBlockWidth(patch.size());
    std::vector<int> fx(patch.cols), fy(patch.cols), tx(patch.cols), ty(patch.cols), step(patch.cols);
    for (int y = 0; y < patch.rows; ++y) {
        RowPositions(m, y, 0, patch.cols, blockWidth, fx.data(), fy.data());
        RowTaps(fx.data(), fy.data(), patch.cols, tx.data(), ty.data(), step.data());
        GreyRow(source, Taps{tx.data(), ty.data(), step.data()}, patch.cols, patch.ptr<uchar>(y));
    }
}

}  // namespace ostrevim
