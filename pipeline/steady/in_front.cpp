#include "steady/in_front.h"

#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ostrevim {
namespace {

constexpr int kSide = kInFrontSide;
// The local gain and offset are fitted over windows of this many flat pixels.
constexpr int kWindow = 9;
// Share of a new frame in the kept look and in the smoothed score.
constexpr float kLookWeight = 0.3f;
constexpr float kScoreWeight = 0.6f;
// Colour beyond the paper's own (grey levels, after a 5 x 5 mean): from the
// first, a pixel starts to count as hidden; from the second, it is.
constexpr float kChromaFrom = 10.0f, kChromaTo = 20.0f;
// A residual beyond this share of the printed contrast, plus the picture's
// slope times this many pixels (a fraction of a pixel's misplacement or blur
// on an edge), is not the paper.
constexpr float kResidualShare = 0.15f;
constexpr float kResidualReach = 1.5f;
// Where the pattern varies within a window, its contrast may fall to this
// share and still be the paper (a shadow); below, something flat lies over it.
constexpr float kLeastLocalGain = 0.45f;
// The window's level against the expected one: darker than a shadow or
// brighter than glare is something in front.
constexpr float kLeastLevel = 0.5f, kMostLevel = 1.6f;
// Flat pixels along the field's edge: the border lies a fraction of a pixel
// off there, so their residual is not counted and the windows leave them out
// (WindowMean).
constexpr int kEdgeBand = 2;
// A marker moving less than this many flat pixels a frame is not smeared
// enough to matter; shares of its motion tried as the smear.
constexpr double kLeastSmear = 1.5;
constexpr float kSmearShares[kSmearCount] = {0.25f, 0.5f, 0.75f, 1.0f};
// A marker moving fast is placed no better than this share of its motion
// since the last frame (flat pixels), up to this many: held by the flow, or
// matched on a smeared frame.
constexpr double kShiftPerMotion = 0.5;
constexpr int kMostShift = 6;
// Specks of fewer flat pixels are dropped.
constexpr int kLeastSpeck = 16;

float Ramp(float value, float from, float to) { return std::clamp((value - from) / (to - from), 0.0f, 1.0f); }

// From flat pixel centres to frame points.
cv::Matx33d FlatToFrame(const QuadCorners& corners)
{
    const float s = static_cast<float>(kSide);
    const cv::Point2f square[4] = {{0.0f, 0.0f}, {0.0f, s}, {s, s}, {s, 0.0f}};
    const cv::Matx33d toFrame(cv::getPerspectiveTransform(square, corners.data()));
    return toFrame * cv::Matx33d(1.0, 0.0, 0.5, 0.0, 1.0, 0.5, 0.0, 0.0, 1.0);
}

// The frame motion `motion` of the field's centre as flat pixels.
cv::Point2f FlatPath(const QuadCorners& corners, cv::Point2f motion)
{
    const cv::Matx33d toFlat = FlatToFrame(corners).inv();
    const cv::Point2f centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const auto apply = [&](cv::Point2f p) {
        const cv::Vec3d q = toFlat * cv::Vec3d(p.x, p.y, 1.0);
        return cv::Point2f(static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2]));
    };
    return apply(centre + motion) - apply(centre);
}

void LayFlat(const cv::Mat& picture, const QuadCorners& corners, cv::Mat& out)
{
    cv::warpPerspective(picture, out, FlatToFrame(corners), cv::Size(kSide, kSide),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
}

float Median(std::vector<float>& values)
{
    if (values.empty())
        return 0.0f;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Whole grey levels counted, for their median.
struct LevelCounts {
    std::array<int, 256> of{};
    int total = 0;
};

void Count(LevelCounts& counts, float level)
{
    ++counts.of[static_cast<int>(level)];
    ++counts.total;
}

// What Median gives for the levels counted: the one at the middle place in
// their order.
float MedianLevel(const LevelCounts& counts)
{
    int below = 0;
    for (int level = 0; level < 256; ++level) {
        below += counts.of[level];
        if (below > counts.total / 2)
            return static_cast<float>(level);
    }
    return 0.0f;
}

// The colour of each flat pixel beyond the paper's own, in grey levels. The
// paper's own is its tint when the look was kept; without one, the median
// over the pixels not seen in front in the last frame (`score`), so that a
// hand over half the field is not taken for it. `median`: over the field.
void ChromaCue(const cv::Mat& flatColour, const InFrontState& state, cv::Mat& cue, cv::Mat& u, cv::Mat& v,
               std::vector<float>& us, std::vector<float>& vs, cv::Point2f& median)
{
    u.create(flatColour.size(), CV_32F);
    v.create(flatColour.size(), CV_32F);
    for (int y = 0; y < kSide; ++y) {
        const cv::Vec3b* c = flatColour.ptr<cv::Vec3b>(y);
        float* pu = u.ptr<float>(y);
        float* pv = v.ptr<float>(y);
        for (int x = 0; x < kSide; ++x) {
            pu[x] = static_cast<float>(c[x][0]) - static_cast<float>(c[x][1]);
            pv[x] = static_cast<float>(c[x][2]) - static_cast<float>(c[x][1]);
        }
    }
    cv::blur(u, u, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::blur(v, v, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    us.assign(u.ptr<float>(), u.ptr<float>() + u.total());
    vs.assign(v.ptr<float>(), v.ptr<float>() + v.total());
    median = cv::Point2f(Median(us), Median(vs));
    us.clear();
    vs.clear();
    const cv::Mat& score = state.score;
    if (score.size() == u.size())
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (score.at<float>(y, x) < 0.5f) {
                    us.push_back(u.at<float>(y, x));
                    vs.push_back(v.at<float>(y, x));
                }
    cv::Point2f paper = median;
    if (state.tinted)
        paper = state.tint;
    else if (us.size() >= static_cast<size_t>(kSide * kSide / 8))
        paper = cv::Point2f(Median(us), Median(vs));
    const float mu = paper.x, mv = paper.y;
    cue.create(flatColour.size(), CV_32F);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float du = u.at<float>(y, x) - mu, dv = v.at<float>(y, x) - mv;
            cue.at<float>(y, x) = Ramp(std::sqrt(du * du + dv * dv), kChromaFrom, kChromaTo);
        }
}

// Gain and offset taking the look to the picture, from the medians of its
// bright and dark parts where nothing was seen in front. False where too
// little of either part shows. `observed` holds whole grey levels (an 8-bit
// picture's), so its medians are counted on a histogram.
bool FitGain(const cv::Mat& look, const cv::Mat& observed, const cv::Mat& chroma, const cv::Mat& score,
             std::vector<float>& lookBright, std::vector<float>& lookDark, float& gain, float& offset, float& printed)
{
    double least = 0.0, most = 0.0;
    cv::minMaxLoc(look, &least, &most);
    const float middle = static_cast<float>((least + most) / 2.0);
    lookBright.clear();
    lookDark.clear();
    lookBright.reserve(kSide * kSide);
    lookDark.reserve(kSide * kSide);
    LevelCounts seenBright{}, seenDark{};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float l = look.at<float>(y, x);
            const bool bright = l > middle;
            (bright ? lookBright : lookDark).push_back(l);
            if (chroma.at<float>(y, x) >= 0.5f || (!score.empty() && score.at<float>(y, x) >= 0.5f))
                continue;
            Count(bright ? seenBright : seenDark, observed.at<float>(y, x));
        }
    const int least_count = kSide * kSide / 50;
    if (seenBright.total < least_count || seenDark.total < least_count)
        return false;
    const float lb = Median(lookBright), ld = Median(lookDark);
    if (lb - ld < 10.0f)
        return false;
    const float ob = MedianLevel(seenBright), od = MedianLevel(seenDark);
    gain = (ob - od) / (lb - ld);
    offset = ob - gain * lb;
    printed = lb - ld;
    return true;
}

// The look smeared along `path` (flat pixels), as a camera moving while its
// shutter is open smears the paper: a line of that length, centred.
void Smear(const cv::Mat& look, cv::Point2f path, cv::Mat& out)
{
    const int reach = static_cast<int>(std::ceil(cv::norm(path) / 2.0)) + 1;
    cv::Mat kernel = cv::Mat::zeros(2 * reach + 1, 2 * reach + 1, CV_32F);
    constexpr int kShift = 4;
    const cv::Point2f middle(static_cast<float>(reach), static_cast<float>(reach));
    const auto fixed = [](cv::Point2f p) { return cv::Point(cvRound(p.x * 16.0f), cvRound(p.y * 16.0f)); };
    cv::line(kernel, fixed(middle - path * 0.5f), fixed(middle + path * 0.5f), cv::Scalar(1.0), 1, cv::LINE_AA, kShift);
    kernel /= cv::sum(kernel)[0];
    cv::filter2D(look, out, CV_32F, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
}

// The look as this frame should show it: smeared by the share of the
// marker's motion since the last frame (`path`, flat pixels) that best fits
// the picture (how long the shutter was open is not known). The shares are
// tried in parallel, each into its own picture; the first best one wins.
const cv::Mat& LookAsSeen(const cv::Mat& look, const cv::Mat& observed, cv::Point2f path,
                          std::array<cv::Mat, kSmearCount>& smeared)
{
    if (cv::norm(path) < kLeastSmear)
        return look;
    std::array<float, kSmearCount + 1> scores{};
    InParallel(cv::Range(0, kSmearCount + 1), [&](const cv::Range& range) {
        cv::Mat score;
        for (int k = range.start; k < range.end; ++k) {
            if (k > 0)
                Smear(look, path * kSmearShares[k - 1], smeared[k - 1]);
            cv::matchTemplate(observed, k > 0 ? smeared[k - 1] : look, score, cv::TM_CCOEFF_NORMED);
            scores[k] = score.at<float>(0, 0);
        }
    });
    float most = scores[0];
    int best = 0;
    for (int k = 1; k <= kSmearCount; ++k)
        if (scores[k] > most) {
            most = scores[k];
            best = k;
        }
    return best > 0 ? smeared[best - 1] : look;
}

// The whole flat-pixel shift, within `reach` each way, that best lays the
// look on the picture (normalised correlation of the look's middle, which
// stays inside the field at every shift tried); none where no shift fits
// better than none.
cv::Point BestShift(const cv::Mat& look, const cv::Mat& observed, int reach, cv::Mat& score)
{
    const cv::Rect middle(reach + kEdgeBand, reach + kEdgeBand, kSide - 2 * (reach + kEdgeBand),
                          kSide - 2 * (reach + kEdgeBand));
    const cv::Rect searched(kEdgeBand, kEdgeBand, kSide - 2 * kEdgeBand, kSide - 2 * kEdgeBand);
    cv::matchTemplate(observed(searched), look(middle), score, cv::TM_CCOEFF_NORMED);
    cv::Point best(reach, reach);
    float most = score.at<float>(reach, reach);
    for (int y = 0; y < score.rows; ++y)
        for (int x = 0; x < score.cols; ++x)
            if (score.at<float>(y, x) > most) {
                most = score.at<float>(y, x);
                best = cv::Point(x, y);
            }
    return best - cv::Point(reach, reach);
}

void MakeInnerField(cv::Point shift, InnerField& inner)
{
    const int left = kEdgeBand + std::max(0, shift.x), top = kEdgeBand + std::max(0, shift.y);
    const int right = kEdgeBand + std::max(0, -shift.x), bottom = kEdgeBand + std::max(0, -shift.y);
    inner.rect = cv::Rect(left, top, kSide - left - right, kSide - top - bottom);
    inner.weights = cv::Mat::zeros(kSide, kSide, CV_32F);
    inner.weights(inner.rect).setTo(1.0f);
    cv::Mat share;
    cv::boxFilter(inner.weights, share, CV_32F, cv::Size(kWindow, kWindow), cv::Point(-1, -1), true,
                  cv::BORDER_REPLICATE);
    inner.perWindow = 1.0 / share;
}

// The unshifted one is made once; a shifted one again only when the shift
// changes (`madeFor`: the shift `work` was made for).
const InnerField& InnerFieldFor(cv::Point shift, InnerField& work, cv::Point& madeFor)
{
    static const InnerField unshifted = [] {
        InnerField inner;
        MakeInnerField(cv::Point(), inner);
        return inner;
    }();
    if (shift == cv::Point())
        return unshifted;
    if (work.weights.empty() || madeFor != shift) {
        MakeInnerField(shift, work);
        madeFor = shift;
    }
    return work;
}

// The mean over each window of a picture that is 0 off the inner field, over
// the window's pixels on it: the border may lie on the edge band (a held
// place a pixel or two off, a look kept with its edge), and a window that
// takes it in reads the paper beside it, or a shadow along it, as something
// in front.
void WindowMean(const cv::Mat& picture, const InnerField& inner, cv::Mat& mean)
{
    cv::boxFilter(picture, mean, CV_32F, cv::Size(kWindow, kWindow), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::multiply(mean, inner.perWindow, mean);
}

// Drops specks and fills small holes of a 0/255 mask.
void Clean(cv::Mat& mask, cv::Mat& labels, cv::Mat& stats, cv::Mat& centroids)
{
    static const cv::Mat small = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    static const cv::Mat larger = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, small);
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, larger, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<uchar> speck(count, 0);
    bool any = false;
    for (int i = 1; i < count; ++i)
        any |= (speck[i] = stats.at<int>(i, cv::CC_STAT_AREA) < kLeastSpeck) != 0;
    if (!any)
        return;
    for (int y = 0; y < mask.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (speck[label[x]])
                m[x] = 0;
    }
}

}  // namespace

InFront FindInFront(const cv::Mat& upright, const cv::Mat& grey, const QuadCorners& corners, cv::Point2f motion,
                    InFrontState& state, InFrontWork& work, bool withContrast)
{
    InFront found;
    LayFlat(grey, corners, work.flatGrey);
    LayFlat(upright, corners, work.flatColour);
    work.flatGrey.convertTo(work.observed, CV_32F);
    // The colour cue, which the judging below raises in place once the gains
    // are fitted on it.
    const cv::Mat& chroma = work.cue;
    ChromaCue(work.flatColour, state, work.cue, work.a, work.b, work.first, work.second, found.tint);

    float gain = 0.0f, offset = 0.0f, printed = 0.0f;
    const cv::Point2f path = FlatPath(corners, motion);
    const cv::Mat* kept = &state.look;
    cv::Point shift;
    if (!state.look.empty() && cv::norm(path) >= kLeastSmear) {
        // A place not trusted to the pixel: the look is first laid where it
        // best fits, within as far as the place may be off.
        const int reach = std::min(kMostShift, cvCeil(kShiftPerMotion * cv::norm(path)));
        if (reach > 0)
            shift = BestShift(state.look, work.observed, reach, work.d);
        if (shift != cv::Point()) {
            const cv::Matx23d move(1.0, 0.0, shift.x, 0.0, 1.0, shift.y);
            cv::warpAffine(state.look, work.shifted, move, state.look.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
            kept = &work.shifted;
        }
    }
    // The contrast a held marker is kept on is the look's where the place
    // puts it, as without a shift: a shifted look is smeared less, and its
    // contrast against a smeared picture falls.
    float placedContrast = 0.0f;
    if (withContrast && shift != cv::Point()) {
        float placedOffset = 0.0f, placedPrinted = 0.0f;
        if (!FitGain(LookAsSeen(state.look, work.observed, path, work.smeared), work.observed, chroma, state.score,
                     work.first, work.second, placedContrast, placedOffset, placedPrinted))
            placedContrast = 0.0f;
    }
    const cv::Mat& look = kept->empty() ? *kept : LookAsSeen(*kept, work.observed, path, work.smeared);
    const InnerField& inField = InnerFieldFor(shift, work.shiftedField, work.fieldShift);
    if (!look.empty() &&
        FitGain(look, work.observed, chroma, state.score, work.first, work.second, gain, offset, printed)) {
        found.judged = true;
        if (withContrast)
            found.contrast = shift != cv::Point() ? placedContrast : gain;
        // The expected field, and each window's own gain and offset on it.
        cv::Mat& expected = work.expected;
        look.convertTo(expected, CV_32F, gain, offset);
        cv::Mat &meanE = work.meanE, &meanO = work.meanO, &meanEE = work.meanEE, &meanEO = work.meanEO;
        cv::Mat &slopeX = work.slopeX, &slopeY = work.slopeY;
        const cv::Mat& inner = inField.weights;
        cv::Mat &innerE = work.innerE, &innerO = work.innerO;
        cv::multiply(expected, inner, innerE);
        cv::multiply(work.observed, inner, innerO);
        WindowMean(innerE, inField, meanE);
        WindowMean(innerO, inField, meanO);
        cv::multiply(innerE, expected, work.product);
        WindowMean(work.product, inField, meanEE);
        cv::multiply(innerE, work.observed, work.product);
        WindowMean(work.product, inField, meanEO);
        cv::Sobel(expected, slopeX, CV_32F, 1, 0, 3, 1.0 / 8.0, 0.0, cv::BORDER_REPLICATE);
        cv::Sobel(expected, slopeY, CV_32F, 0, 1, 3, 1.0 / 8.0, 0.0, cv::BORDER_REPLICATE);
        const float contrast = std::abs(gain) * printed;
        const float textured = (0.15f * contrast) * (0.15f * contrast);
        // A fast marker's place, held by the flow or matched on a smeared
        // frame, may be a flat pixel or more off even after the shift, and so
        // may a place or look the caller is unsure of (`state.unsure`): the
        // pattern's edges then lie beside the picture's and read as something
        // flat in front (a hole opening in the smear). There a pixel comes in
        // front by its colour alone, and one in front in the last frame stays
        // so on every cue: the mask moves with the marker, and a hand, which
        // has colour, still shows at once.
        const bool placedToAPixel = !state.unsure && kShiftPerMotion * cv::norm(path) < 1.0;
        const bool scored = state.score.size() == work.cue.size();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                if (!placedToAPixel && !(scored && state.score.at<float>(y, x) > 0.5f))
                    continue;  // colour alone
                const float e = expected.at<float>(y, x), o = work.observed.at<float>(y, x);
                const float me = meanE.at<float>(y, x), mo = meanO.at<float>(y, x);
                const float var = meanEE.at<float>(y, x) - me * me, cov = meanEO.at<float>(y, x) - me * mo;
                float predicted = e, localGain = 1.0f;
                if (var > textured) {
                    localGain = cov / var;
                    predicted = mo + localGain * (e - me);
                } else if (me > 1.0f) {
                    predicted = e * (mo / me);
                }
                // The level against the expected one, with a margin for the dark parts, where ratios say little.
                const float margin = kResidualShare * contrast;
                const float level = (mo + margin) / (me + margin);
                const float slope = std::hypot(slopeX.at<float>(y, x), slopeY.at<float>(y, x));
                const float tolerance = kResidualShare * contrast + kResidualReach * slope;
                const bool edge = !inField.rect.contains(cv::Point(x, y));
                float cue = work.cue.at<float>(y, x);
                if (!edge)
                    cue = std::max(cue, Ramp(std::abs(o - predicted), tolerance, 2.0f * tolerance));
                if (var > textured)
                    cue = std::max(cue, Ramp(-localGain, -kLeastLocalGain, -kLeastLocalGain + 0.15f));
                cue = std::max({cue, Ramp(-level, -kLeastLevel, -kLeastLevel + 0.15f),
                                Ramp(level, kMostLevel, kMostLevel + 0.3f)});
                work.cue.at<float>(y, x) = cue;
            }
    }
    cv::GaussianBlur(work.cue, work.cue, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_REPLICATE);
    if (state.score.size() != work.cue.size())
        work.cue.copyTo(state.score);
    else
        cv::addWeighted(state.score, 1.0f - kScoreWeight, work.cue, kScoreWeight, 0.0, state.score);
    state.unsure = false;
    cv::compare(state.score, 0.5, found.flat, cv::CMP_GT);
    Clean(found.flat, work.c, work.d, work.centroids);
    found.hidden = cv::countNonZero(found.flat) / static_cast<double>(kSide * kSide);

    if (found.judged) {
        // The visible field against its look, off the edge band (the border
        // may lie there).
        double sumL = 0.0, sumO = 0.0, sumLL = 0.0, sumOO = 0.0, sumLO = 0.0;
        int n = 0;
        for (int y = inField.rect.y; y < inField.rect.br().y; ++y)
            for (int x = inField.rect.x; x < inField.rect.br().x; ++x) {
                if (found.flat.at<uchar>(y, x))
                    continue;
                const double l = look.at<float>(y, x), o = work.observed.at<float>(y, x);
                sumL += l;
                sumO += o;
                sumLL += l * l;
                sumOO += o * o;
                sumLO += l * o;
                ++n;
            }
        if (n > 0) {
            const double varL = sumLL / n - (sumL / n) * (sumL / n), varO = sumOO / n - (sumO / n) * (sumO / n);
            const double cov = sumLO / n - (sumL / n) * (sumO / n);
            // A visible part too plain to compare says nothing.
            if (varL > (0.1 * printed) * (0.1 * printed) && varO > 0.0)
                found.likeness = cov / std::sqrt(varL * varO);
        }
    }
    return found;
}

void KeepLook(const cv::Mat& grey, const QuadCorners& corners, bool onItsEdges, const InFront& found,
              InFrontState& state, InFrontWork& work, bool still)
{
    // A look taken on corners the edges did not bear out is replaced by the
    // first one taken on corners they do, and one taken while the marker may
    // have been smeared by the first one taken while it lay still.
    const bool afresh = state.look.empty() || (onItsEdges && !state.lookOnEdges) || (still && !state.lookStill);
    state.lookOnEdges = state.lookOnEdges || onItsEdges;
    state.lookStill = state.lookStill || still;
    state.tint = state.tinted && !afresh ? state.tint + (found.tint - state.tint) * kLookWeight : found.tint;
    state.tinted = true;
    LayFlat(grey, corners, work.flatGrey);
    if (afresh || state.look.size() != work.flatGrey.size())
        work.flatGrey.convertTo(state.look, CV_32F);
    else
        cv::accumulateWeighted(work.flatGrey, state.look, kLookWeight);
}

void HiddenInFrame(const cv::Mat& flat, const QuadCorners& corners, cv::Size frameSize, cv::Mat& alpha, cv::Rect& at)
{
    if (flat.empty() || cv::countNonZero(flat) == 0) {
        alpha.release();
        at = cv::Rect();
        return;
    }
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    at = cv::Rect(box.x - 2, box.y - 2, box.width + 4, box.height + 4) & cv::Rect(cv::Point(0, 0), frameSize);
    if (at.empty()) {
        alpha.release();
        return;
    }
    // Laid into a picture of its own: the last frame's paint shares the old
    // one, and may still be painted beside this frame.
    alpha.release();
    // Frame pixels of the region to flat pixels.
    const cv::Matx33d toFlat =
        FlatToFrame(corners).inv() * cv::Matx33d(1.0, 0.0, at.x, 0.0, 1.0, at.y, 0.0, 0.0, 1.0);
    cv::warpPerspective(flat, alpha, toFlat, at.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REPLICATE);
    cv::GaussianBlur(alpha, alpha, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REPLICATE);
}

}  // namespace ostrevim
