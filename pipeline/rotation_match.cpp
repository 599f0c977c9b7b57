#include "rotation_match.h"

#include "cubic_warp.h"
#include "patch_distance.h"
#include "warp_positions.h"

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <utility>
#include <vector>

namespace ostrevim {
namespace {

constexpr int kSide = kPatternSize;

// 0 .. N-1 with every 8th first, then every 4th, every 2nd and the rest: an
// early lower bound already sees the whole height of the patch.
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

// One patch row: where each pixel reads, and the range its stretched value is
// known to lie in (low == high: known exactly).
struct RowRanges {
    std::array<int, kSide> fx, fy, tapX, tapY, step;
    std::array<uchar, kSide> low, high;
};

// A pixel whose source lies outside the frame keeps the cleared patch's 0.
inline bool ReadsNothing(const SourceTap& tap, const cv::Mat& frame)
{
    return unsigned(tap.x) >= unsigned(frame.cols) || unsigned(tap.y) >= unsigned(frame.rows);
}

// The close look. First, as the quick look but pixel by pixel, the range from
// the neighbourhood's channels; where that leaves the value open, the exact
// bicubic warp of the grey picture, off by at most the slack from the grey of
// the colour warp.
void CloseRanges(const cv::Mat& frame, const cv::Mat& grey, const NeighbourhoodBounds& bounds, RowRanges& row)
{
    RowTaps(row.fx.data(), row.fy.data(), kSide, row.tapX.data(), row.tapY.data(), row.step.data());
    const int x0 = bounds.region.x + 1, y0 = bounds.region.y + 1;  // the tap whose neighbourhood starts at the region
    const unsigned spanX = unsigned(bounds.region.width - 4), spanY = unsigned(bounds.region.height - 4);
    const bool roomy = bounds.region.width >= 4 && bounds.region.height >= 4;
    std::array<int, kSide> which, offset, tx, ty, step;
    int n = 0;
    for (int x = 0; x < kSide; ++x) {
        const unsigned dx = unsigned(row.tapX[x] - x0), dy = unsigned(row.tapY[x] - y0);
        if (roomy && dx <= spanX && dy <= spanY) {
            const int at = int(dy * bounds.low.step + dx);
            row.low[x] = bounds.low.data[at];
            row.high[x] = bounds.high.data[at];
            if (row.low[x] != row.high[x]) {
                which[n] = x, offset[n] = at;
                tx[n] = row.tapX[x], ty[n] = row.tapY[x], step[n] = row.step[x];
                ++n;
            }
        } else {
            row.low[x] = 0;
            row.high[x] = ReadsNothing({row.tapX[x], row.tapY[x], 0}, frame) ? 0 : 255;
        }
    }
    std::array<uchar, kSide> warped;
    CubicGreyAt(grey, tx.data(), ty.data(), step.data(), n, warped.data());
    for (int i = 0; i < n; ++i) {
        const int p = warped[i], s = bounds.slack.data[offset[i]], x = which[i];
        row.low[x] = uchar(std::max<int>(row.low[x], Stretched(std::max(p - s, 0))));
        row.high[x] = uchar(std::min<int>(row.high[x], Stretched(std::min(p + s, 255))));
    }
}

struct OpenPixel {
    int index;  // y * kSide + x
    cv::Vec2s position;
    ushort step;
    uchar low, high;
};

// The open pixels warped in colour exactly as warpPerspective warps them,
// made grey and stretched.
std::vector<uchar> ResolveOpenPixels(const cv::Mat& upright, const std::vector<OpenPixel>& open)
{
    // Laid out kSide to a row (remap takes fewer than 32767 columns); the
    // padding reads far outside and stays 0.
    const int n = static_cast<int>(open.size()), rows = (n + kSide - 1) / kSide;
    cv::Mat positions(rows, kSide, CV_16SC2, cv::Scalar(SHRT_MIN, SHRT_MIN)), steps(rows, kSide, CV_16UC1, cv::Scalar(0));
    for (int i = 0; i < n; ++i) {
        positions.at<cv::Vec2s>(i / kSide, i % kSide) = open[i].position;
        steps.at<ushort>(i / kSide, i % kSide) = open[i].step;
    }
    cv::Mat colour = cv::Mat::zeros(rows, kSide, CV_8UC3), grey;
    cv::remap(upright, colour, positions, steps, cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
    cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
    std::vector<uchar> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = uchar(Stretched(grey.at<uchar>(i / kSide, i % kSide)));
    return values;
}

// The slots still in the running and, for each, a lower bound of its squared
// distance that only grows as rows are added.
struct Race {
    std::array<bool, kSlotCount> alive{};
    std::array<int64_t, kSlotCount> bound{};

    explicit Race(const PatternTable& patterns)
    {
        for (int i = 0; i < kSlotCount; ++i)
            alive[i] = patterns.patterns[i] != nullptr;
    }
    // Gives up the slots whose bound reached the limit. Whether any is left.
    bool Settle(const PatternTable& patterns, double limit)
    {
        bool any = false;
        for (int i = 0; i < kSlotCount; ++i) {
            alive[i] = alive[i] && RelativeFromSquares(bound[i], patterns.squaredNorms[i]) < limit;
            any |= alive[i];
        }
        return any;
    }
    // Adds a row, then settles.
    bool Add(const RowRanges& row, int y, const PatternTable& patterns, double limit)
    {
        for (int i = 0; i < kSlotCount; ++i)
            if (alive[i])
                bound[i] += OutsideSquared(row.low.data(), row.high.data(), patterns.patterns[i]->ptr<uchar>(y), kSide);
        return Settle(patterns, limit);
    }
};

// The quick look works on 8 x 8 blocks of the patch.
constexpr int kBlock = 8;
constexpr int kBlocks = kSide / kBlock;

// Where the pixels of a block can read: the neighbourhood top-left pixels of
// all of them lie in [x0, x1] x [y0, y1] (frame coordinates), unless the
// block is `unknown`; `nothing` when every one of them reads outside the frame.
struct BlockReach {
    bool unknown = true, nothing = false;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// The block corners' source positions, (8 k) and (8 k + 7) along each axis,
// when they can be trusted to within 1/64 pixel: w > 0 at the patch's corners
// (so everywhere on it, w being linear) and a floating-point error bound far
// below that. The terms' magnitudes, |X| and 1/w all peak at a patch corner
// (a projective map with w > 0 takes the patch onto the convex hull of its
// corners' images), so one bound serves every position.
class CornerGrid {
public:
    explicit CornerGrid(const cv::Matx33d& m) : m_(m)
    {
        double largest = 0.0, leastW = HUGE_VAL;
        for (int cy : {0, kSide - 1}) {
            for (int cx : {0, kSide - 1}) {
                const double w = m(2, 0) * cx + m(2, 1) * cy + m(2, 2);
                if (!(w > 0.0))
                    return;
                const double wTerms = std::abs(m(2, 0) * cx) + std::abs(m(2, 1) * cy) + std::abs(m(2, 2));
                for (int row : {0, 1}) {
                    const double terms = std::abs(m(row, 0) * cx) + std::abs(m(row, 1) * cy) + std::abs(m(row, 2));
                    const double value = (m(row, 0) * cx + m(row, 1) * cy + m(row, 2)) / w;
                    largest = std::max(largest, terms + std::abs(value) * wTerms);
                    if (!(std::abs(value) < 30000))
                        return;
                }
                leastW = std::min(leastW, w);
            }
        }
        // A few operations, each off by at most 2^-53 of its operands: 1e-13 is ample.
        trusted_ = 1e-13 * largest / leastW < 1.0 / 64;
    }
    bool Trusted() const { return trusted_; }

    // The positions of grid row j (patch row (j / 2) * kBlock + (j % 2) * (kBlock - 1)), worked out when first asked for.
    const double* X(int j) { return Row(j), x_.data() + j * kN; }
    const double* Y(int j) { return Row(j), y_.data() + j * kN; }

private:
    static constexpr int kN = 2 * kBlocks;
    void Row(int j)
    {
        if (done_[j])
            return;
        done_[j] = true;
        const int cy = (j / 2) * kBlock + (j % 2) * (kBlock - 1);
        for (int i = 0; i < kN; ++i) {
            const int cx = (i / 2) * kBlock + (i % 2) * (kBlock - 1);
            const double w = m_(2, 0) * cx + m_(2, 1) * cy + m_(2, 2);
            x_[j * kN + i] = (m_(0, 0) * cx + m_(0, 1) * cy + m_(0, 2)) / w;
            y_[j * kN + i] = (m_(1, 0) * cx + m_(1, 1) * cy + m_(1, 2)) / w;
        }
    }
    cv::Matx33d m_;
    bool trusted_ = false;
    std::array<bool, kN> done_{};
    std::array<double, kN * kN> x_, y_;
};

BlockReach ReachOfBlock(CornerGrid& grid, int bx, int by, cv::Size frame)
{
    BlockReach reach;
    double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (int j : {2 * by, 2 * by + 1}) {
        const double *xs = grid.X(j), *ys = grid.Y(j);
        for (int i : {2 * bx, 2 * bx + 1}) {
            left = std::min(left, xs[i]), right = std::max(right, xs[i]);
            top = std::min(top, ys[i]), bottom = std::max(bottom, ys[i]);
        }
    }
    constexpr double kMargin = 1.0 / 64 + 1.0 / 64;  // OpenCV's rounding to 1/32, and the error allowed above
    // A position p reads the neighbourhood whose top-left pixel is floor(p) - 1.
    reach.unknown = false;
    reach.x0 = int(std::floor(left - kMargin)) - 1, reach.x1 = int(std::floor(right + kMargin)) - 1;
    reach.y0 = int(std::floor(top - kMargin)) - 1, reach.y1 = int(std::floor(bottom + kMargin)) - 1;
    // Position column or row outside the frame: nothing is read and the patch keeps 0.
    reach.nothing = reach.x0 + 1 >= frame.width || reach.x1 + 1 < 0 || reach.y0 + 1 >= frame.height || reach.y1 + 1 < 0;
    return reach;
}

// The range every stretched value of the block lies in.
std::pair<int, int> BlockRange(const BlockReach& reach, const NeighbourhoodBounds& bounds)
{
    if (reach.unknown)
        return {0, 255};
    if (reach.nothing)
        return {0, 0};
    if (!bounds.Holds(reach.x0, reach.y0) || !bounds.Holds(reach.x1, reach.y1))
        return {0, 255};
    int low = 255, high = 0;
    const cv::Point origin = bounds.region.tl();
    for (int y = reach.y0; y <= reach.y1 && (low > 0 || high < 255); ++y) {
        const uchar* lo = bounds.low.ptr<uchar>(y - origin.y) - origin.x;
        const uchar* hi = bounds.high.ptr<uchar>(y - origin.y) - origin.x;
        for (int x = reach.x0; x <= reach.x1; ++x) {
            low = std::min<int>(low, lo[x]);
            high = std::max<int>(high, hi[x]);
        }
    }
    return {low, high};
}

// The sum over a block of the pattern of the squared distance from [low, high].
int64_t BlockOutsideSquared(const cv::Mat& pattern, int bx, int by, int low, int high)
{
    int sum = 0;  // at most 64 x 255^2
#if defined(__SSE2__)
    static_assert(kBlock == 4 || kBlock == 8, "blocks of 4 or 8 pixels");
    const __m128i lo = _mm_set1_epi8(char(low)), hi = _mm_set1_epi8(char(high)), zero = _mm_setzero_si128();
    __m128i lanes = zero;
    const auto row = [&](int y) { return pattern.ptr<uchar>(y) + bx * kBlock; };
    for (int y = by * kBlock; y < by * kBlock + kBlock; y += 16 / kBlock) {
        __m128i v;
        if (kBlock == 8) {
            v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row(y))),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row(y + 1))));
        } else {
            int32_t r[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy(&r[k], row(y + k), 4);
            v = _mm_set_epi32(r[3], r[2], r[1], r[0]);
        }
        const __m128i d = _mm_or_si128(_mm_subs_epu8(lo, v), _mm_subs_epu8(v, hi));
        const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_madd_epi16(dlo, dlo), _mm_madd_epi16(dhi, dhi)));
    }
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    sum = _mm_cvtsi128_si32(lanes);
#else
    for (int y = by * kBlock; y < by * kBlock + kBlock; ++y) {
        const uchar* t = pattern.ptr<uchar>(y) + bx * kBlock;
        for (int x = 0; x < kBlock; ++x) {
            const int d = t[x] < low ? low - t[x] : (t[x] > high ? t[x] - high : 0);
            sum += d * d;
        }
    }
#endif
    return sum;
}

// Whether some slot may still come below the limit after the quick look at
// every block.
bool SurvivesQuickLook(const cv::Mat& frame, const NeighbourhoodBounds& bounds, const cv::Matx33d& m,
                       const PatternTable& patterns, double limit)
{
    Race race(patterns);
    CornerGrid grid(m);
    if (!grid.Trusted())
        return true;
    for (int by : SpreadOrder<kBlocks>()) {
        for (int bx = 0; bx < kBlocks; ++bx) {
            const auto [low, high] = BlockRange(ReachOfBlock(grid, bx, by, frame.size()), bounds);
            if (low == 0 && high == 255)
                continue;
            for (int i = 0; i < kSlotCount; ++i)
                if (race.alive[i])
                    race.bound[i] += BlockOutsideSquared(*patterns.patterns[i], bx, by, low, high);
        }
        if (!race.Settle(patterns, limit))
            return false;
    }
    return true;
}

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

int MatchRotation(const cv::Mat& upright, const cv::Mat& grey, const NeighbourhoodBounds& bounds, const Square& square,
                  int r, const PatternTable& patterns, double limit, double* distance)
{
    if (distance)
        *distance = limit;  // at least, for a rotation given up: every slot's distance reached it
    const cv::Mat matrix = PerspectiveFloat(RotatedCorners(square, r), RectangleCorners(kSide, kSide));
    const cv::Matx33d m = PatchToSource(matrix);
    if (!SurvivesQuickLook(upright, bounds, m, patterns, limit))
        return 0;

    Race race(patterns);
    const int blockWidth = WarpBlockWidth({kSide, kSide});
    RowRanges row;
    std::vector<OpenPixel> open;
    for (int y : SpreadOrder<kSide>()) {
        RowPositions(m, y, 0, kSide, blockWidth, row.fx.data(), row.fy.data());
        CloseRanges(upright, grey, bounds, row);
        if (!race.Add(row, y, patterns, limit))
            return 0;
        for (int x = 0; x < kSide; ++x) {
            if (row.low[x] == row.high[x])
                continue;
            open.push_back({y * kSide + x, cv::Vec2s(short(row.tapX[x]), short(row.tapY[x])), ushort(row.step[x]),
                            row.low[x], row.high[x]});
        }
    }

    // The open pixels' exact values in place of their least contributions.
    if (!open.empty()) {
        const std::vector<uchar> values = ResolveOpenPixels(upright, open);
        for (int i = 0; i < kSlotCount; ++i) {
            if (!race.alive[i])
                continue;
            const cv::Mat& pattern = *patterns.patterns[i];
            for (size_t j = 0; j < open.size(); ++j) {
                const OpenPixel& o = open[j];
                const int t = pattern.ptr<uchar>(o.index / kSide)[o.index % kSide];
                const int least = t < o.low ? o.low - t : (t > o.high ? t - o.high : 0), d = values[j] - t;
                race.bound[i] += d * d - least * least;
            }
        }
    }
    // As MatchPattern decides, among the slots still in the running: a slot
    // given up is at or above the limit, so it could not have been named.
    double best = 200.0;
    int slot = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        if (!race.alive[i])
            continue;
        const double d = RelativeFromSquares(race.bound[i], patterns.squaredNorms[i]);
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
