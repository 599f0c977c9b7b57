#include "adaptive/small_markers.h"

#include "edge_lines.h"

#include "adaptive/border_fields.h"
#include "adaptive/patch_levels.h"
#include "kernels/patch_distance.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

// Edge search across a side: this far either way of the traced outline,
// sampled every kProfileStep, points every kPointStep along the side and
// kCornerClearance (a share of the side) clear of the corners, where the
// other side's edge pulls.
constexpr double kReach = 2.0;
constexpr double kProfileStep = 0.25;
constexpr double kPointStep = 0.5;
constexpr double kCornerClearance = 0.15;
constexpr double kLeastFall = 8.0;          // grey levels per pixel at the edge
constexpr double kLeastPointShare = 0.5;    // of a side's points, on its line
constexpr double kMostResidual = 0.5;       // px RMS from the line
constexpr double kMostCornerShift = 2.5;    // px from the traced corner
constexpr int kMostPoints = 64;

// The border check, in field widths outwards of the field's edge: the
// darkest of the border (3/20) and the lightest of the sheet's margin beyond
// it; and the lightest of the field's inside.
constexpr double kPaperBeyond = kBorderShare + 0.2;
constexpr double kBorderSlack = 0.4;   // px either way of the border
constexpr double kAcrossStep = 0.25;   // px between samples across a side
constexpr double kFieldLight = 0.5;    // the lightest of the field over the border, of the paper's
constexpr int kFieldGrid = 5;          // samples a side inside the field
constexpr double kFieldInset = 0.15;   // field widths in from its edges
constexpr double kLeastBorderContrast = 12.0;  // grey levels, paper over border, on every side
constexpr double kEvenBorder = 0.4;            // the weakest side's contrast over the strongest's

// A small field may lie a little farther from its pattern than the usual
// limit, when the nearest pattern beats any other slot or turn clearly:
// blur and the few pixels of a small print keep a marker near 0.3, while the
// glyphs stay more than 0.2 apart at that size.
constexpr double kSmallLimit = 0.33;
constexpr double kClearMargin = 0.05;     // within the usual limit
constexpr double kLooseMargin = 0.15;     // from the usual limit to kSmallLimit
// A marker tilted 72 degrees shows its field about a third as wide as
// long; thinner quads are mostly edges of other things.
constexpr double kLeastSideShare = 0.3;
// A marker seen this small is far away, where perspective hardly shortens
// one side against the opposite one: a quad whose opposite sides differ
// more (allowing for the traced corners' whole pixels) is no field.
constexpr double kLeastOppositeShare = 0.6;
constexpr double kNowhere = 1e3;  // the distance of a slot without a pattern
// Corner fitting: tried on a field this near its nearest pattern, taken
// when it brings it below kFitTo.
constexpr double kFitFrom = 0.5;
constexpr double kFitTo = 0.26;
constexpr std::array<double, 2> kFitSteps{0.5, 0.25};
constexpr double kFittedMargin = 0.1;  // clutter moved to fit comes near two patterns
constexpr int kFitRounds = 3;
// The camera's blur, in pixels of the frame, the pattern is also seen with.
constexpr std::array<double, 2> kCameraBlur{0.0, 0.8};

double MeanSide(const FieldCorners& c)
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += cv::norm(c[(k + 1) % 4] - c[k]);
    return sum / 4.0;
}

std::optional<EdgeLine> SideLine(const cv::Mat& grey, cv::Point2d a, cv::Point2d b, cv::Point2d centre)
{
    const double length = cv::norm(b - a);
    const double clearance = std::max(1.5, kCornerClearance * length);
    const int wanted = std::min(kMostPoints, static_cast<int>((length - 2.0 * clearance) / kPointStep) + 1);
    if (wanted < 4)
        return std::nullopt;
    const cv::Point2d along = (b - a) * (1.0 / length);
    cv::Point2d outward(along.y, -along.x);
    if (outward.dot((a + b) * 0.5 - centre) < 0.0)
        outward = -outward;
    const double step = (length - 2.0 * clearance) / std::max(1, wanted - 1);
    cv::Point2d points[kMostPoints];
    int found = 0;
    for (int i = 0; i < wanted; ++i) {
        const cv::Point2d at = a + along * (clearance + i * step);
        if (const auto edge = FallAcross(grey, at, outward, kReach, kProfileStep, kLeastFall))
            points[found++] = at + outward * edge->offset;
    }
    const int least = std::max(4, static_cast<int>(std::ceil(kLeastPointShare * wanted)));
    if (found < least)
        return std::nullopt;
    // Without the points that stray (a speck, the glyph touching the margin).
    int kept = 0;
    const EdgeLine line = FitLineWithoutStrays(points, found, &kept);
    if (kept < least)
        return std::nullopt;
    double squares = 0.0;
    for (int i = 0; i < kept; ++i)
        squares += Distance(line, points[i]) * Distance(line, points[i]);
    if (std::sqrt(squares / kept) > kMostResidual)
        return std::nullopt;
    return line;
}

// The field flattened into a kAdaptiveSize patch from corners at the field's
// edges (the patch's own outer edges), light evened, levels normalised;
// empty when too flat.
cv::Mat LevelledField(const cv::Mat& grey, const FieldCorners& field)
{
    const float low = -0.5f, high = kAdaptiveSize - 0.5f;
    const FieldCorners target{cv::Point2f(low, low), cv::Point2f(low, high), cv::Point2f(high, high),
                              cv::Point2f(high, low)};
    cv::Mat patch;
    cv::warpPerspective(grey, patch, cv::getPerspectiveTransform(field.data(), target.data()),
                        cv::Size(kAdaptiveSize, kAdaptiveSize), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    EvenOutLight(patch);
    return NormaliseLevels(patch) ? patch : cv::Mat();
}

// The pattern as a field `side` pixels across shows it once flattened: each
// pixel the mean of what it covers, brought back up by the flattening's
// interpolation.
cv::Mat SeenAtSide(const cv::Mat& pattern, double side, double blur)
{
    const int size = std::clamp(static_cast<int>(std::lround(side)), 2, pattern.cols);
    cv::Mat small, back;
    cv::resize(pattern, small, cv::Size(size, size), 0.0, 0.0, cv::INTER_AREA);
    if (blur > 0.0)
        cv::GaussianBlur(small, small, cv::Size(), blur, blur, cv::BORDER_REPLICATE);
    cv::resize(small, back, pattern.size(), 0.0, 0.0, cv::INTER_LINEAR);
    return back;
}

// Where a square's corners lie when it cannot be refined: its traced
// corners are the centres of the field's outermost pixels, half a pixel
// inside its edge.
FieldCorners TracedEdges(const Square& square)
{
    cv::Point2f centre(0, 0);
    for (const cv::Point& p : square)
        centre += cv::Point2f(p) * 0.25f;
    FieldCorners c;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2f d = cv::Point2f(square[k]) - centre;
        const float length = std::max(1e-3f, std::sqrt(d.x * d.x + d.y * d.y));
        c[k] = cv::Point2f(square[k]) + d * (0.7071f / length);
    }
    return c;
}

}  // namespace

std::optional<FieldCorners> SmallFieldCorners(const cv::Mat& grey, const Square& square)
{
    if (grey.type() != CV_8UC1 || grey.cols < 2 || grey.rows < 2)
        return std::nullopt;
    cv::Point2d centre(0, 0);
    for (const cv::Point& c : square)
        centre += cv::Point2d(c) * 0.25;
    std::array<EdgeLine, 4> sides;
    for (int k = 0; k < 4; ++k) {
        const auto line = SideLine(grey, cv::Point2d(square[k]), cv::Point2d(square[(k + 1) % 4]), centre);
        if (!line)
            return std::nullopt;
        sides[k] = *line;
    }
    std::array<cv::Point2d, 4> traced;
    for (int k = 0; k < 4; ++k)
        traced[k] = cv::Point2d(square[k]);
    return CornersOfSides(sides, traced, kMostCornerShift);
}

bool EvenBorderAround(const cv::Mat& grey, const FieldCorners& field)
{
    const FieldCorners unit{cv::Point2f(0, 0), cv::Point2f(0, 1), cv::Point2f(1, 1), cv::Point2f(1, 0)};
    const cv::Matx33d m(cv::getPerspectiveTransform(unit.data(), field.data()));
    const auto at = [&](cv::Point2d u, double* value) {
        const cv::Vec3d p = m * cv::Vec3d(u.x, u.y, 1.0);
        return GreyAt(grey, p[0] / p[2], p[1] / p[2], value);
    };
    // Side k runs from unit corner k to k + 1; its outward direction in the unit square.
    const std::array<cv::Point2d, 4> outward{cv::Point2d(-1, 0), cv::Point2d(0, 1), cv::Point2d(1, 0),
                                             cv::Point2d(0, -1)};
    double weakest = 1e9, strongest = 0.0, borders = 0.0, contrasts = 0.0;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d a(unit[k]), b(unit[(k + 1) % 4]);
        // Across this side a unit is about as long as the sides beside it;
        // the border, a pixel or two at this size, is looked for with a
        // pixel's slack either way.
        const double across = 0.5 * (cv::norm(field[k] - field[(k + 3) % 4]) + cv::norm(field[(k + 2) % 4] - field[(k + 1) % 4]));
        const double pixel = 1.0 / std::max(1.0, across);
        const double slack = kBorderSlack * pixel, step = kAcrossStep * pixel;
        double border = 0.0, paper = 0.0;
        constexpr int samples = 5;
        for (int i = 0; i < samples; ++i) {
            const cv::Point2d on = a + (b - a) * (0.2 + 0.15 * i);
            double darkest = 1e9, lightest = -1e9, g = 0.0;
            for (double u = -slack; u <= kPaperBeyond + slack; u += step) {
                if (!at(on + outward[k] * u, &g))
                    return false;
                if (u <= kBorderShare + slack)
                    darkest = std::min(darkest, g);
                if (u >= kBorderShare)
                    lightest = std::max(lightest, g);
            }
            border += darkest;
            paper += lightest;
        }
        const double contrast = (paper - border) / samples;
        weakest = std::min(weakest, contrast);
        strongest = std::max(strongest, contrast);
        borders += border / samples / 4.0;
        contrasts += contrast / 4.0;
    }
    if (weakest < kLeastBorderContrast || weakest < kEvenBorder * strongest)
        return false;
    // The field is paper too: a dark blot whose middle is taken for a field
    // has nothing inside as light as the paper around it.
    double lightest = -1e9;
    for (int i = 0; i < kFieldGrid; ++i)
        for (int j = 0; j < kFieldGrid; ++j) {
            double g = 0.0;
            const double step = (1.0 - 2.0 * kFieldInset) / (kFieldGrid - 1);
            if (!at(cv::Point2d(kFieldInset + i * step, kFieldInset + j * step), &g))
                return false;
            lightest = std::max(lightest, g);
        }
    return lightest - borders >= kFieldLight * contrasts;
}

namespace {

// Every slot's and turn's distance to the field flattened from these
// corners, the pattern seen at the field's size, sharp or through the
// camera's blur, whichever is nearer; nothing when the patch is too flat.
std::optional<AdaptiveDistances> FieldDistances(const cv::Mat& grey, const FieldCorners& field,
                                                const AdaptivePatterns& patterns)
{
    const cv::Mat patch = LevelledField(grey, field);
    if (patch.empty())
        return std::nullopt;
    const double side = MeanSide(field);
    std::array<cv::Mat, 4> turned{patch};
    for (int r = 1; r < 4; ++r)
        cv::rotate(turned[r - 1], turned[r], cv::ROTATE_90_CLOCKWISE);
    const int count = static_cast<int>(patterns.size());
    AdaptiveDistances d;
    for (auto& row : d)
        row.assign(count, kNowhere);
    for (int i = 0; i < count; ++i) {
        if (patterns[i].empty())
            continue;
        for (double blur : kCameraBlur) {
            const cv::Mat seen = SeenAtSide(patterns[i], side, blur);
            const int64_t norm = SquaredNorm(seen);
            for (int r = 0; r < 4; ++r)
                d[r][i] = std::min(d[r][i], RelativeDistance(turned[r], seen, norm));
        }
    }
    return d;
}

void TakeNearest(const AdaptiveDistances& d, SmallJudgement& judged)
{
    const auto [r, slot] = Nearest(d);
    judged.rotation = r;
    judged.slot = slot + 1;
    judged.best = d[r][slot];
    judged.second = kNowhere;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < static_cast<int>(d[t].size()); ++i)
            if (t != r || i != slot)
                judged.second = std::min(judged.second, d[t][i]);
}

// Moves the corners by fractions of a pixel, each coordinate in turn, while
// the distance to the nearest pattern in its turn falls: corners traced a
// pixel off cost a small field more than the limit's margin.
FieldCorners FitField(const cv::Mat& grey, FieldCorners field, const AdaptivePatterns& patterns,
                      const SmallJudgement& judged)
{
    AdaptivePatterns one(patterns.size());
    one[judged.slot - 1] = patterns[judged.slot - 1];
    double distance = judged.best;
    for (double step : kFitSteps) {
        for (int round = 0; round < kFitRounds; ++round) {
            bool moved = false;
            for (int c = 0; c < 8; ++c) {
                for (double sign : {-1.0, 1.0}) {
                    FieldCorners trial = field;
                    (c % 2 ? trial[c / 2].y : trial[c / 2].x) += static_cast<float>(sign * step);
                    const auto d = FieldDistances(grey, trial, one);
                    if (d && (*d)[judged.rotation][judged.slot - 1] < distance) {
                        distance = (*d)[judged.rotation][judged.slot - 1];
                        field = trial;
                        moved = true;
                    }
                }
            }
            if (!moved)
                break;
        }
    }
    return field;
}

}  // namespace

SmallJudgement JudgeSmallSquare(const cv::Mat& grey, const Square& square, const AdaptivePatterns& patterns)
{
    SmallJudgement judged;
    // A field's outline runs with a negative signed area; one the other way
    // round is a dark region's, read mirrored, which blur at this size can
    // bring near a pattern.
    if (cv::contourArea(std::vector<cv::Point>(square.begin(), square.end()), true) > 0.0)
        return judged;
    std::array<double, 4> length;
    for (int k = 0; k < 4; ++k)
        length[k] = cv::norm(square[(k + 1) % 4] - square[k]);
    const auto [shortest, longest] = std::minmax_element(length.begin(), length.end());
    if (*shortest < kLeastSideShare * *longest)
        return judged;
    for (int k = 0; k < 2; ++k)
        if (std::min(length[k], length[k + 2]) < kLeastOppositeShare * std::max(length[k], length[k + 2]))
            return judged;
    const std::optional<FieldCorners> refined = SmallFieldCorners(grey, square);
    judged.refined = refined.has_value();
    FieldCorners field = refined ? *refined : TracedEdges(square);
    judged.border = EvenBorderAround(grey, field);
    if (!judged.border)
        return judged;
    std::optional<AdaptiveDistances> d = FieldDistances(grey, field, patterns);
    if (!d)
        return judged;
    judged.levelled = true;
    TakeNearest(*d, judged);
    if (judged.best < kMatchLimit || judged.best >= kFitFrom || judged.second - judged.best < kClearMargin)
        return judged;
    field = FitField(grey, field, patterns, judged);
    d = FieldDistances(grey, field, patterns);
    if (!d)
        return judged;
    SmallJudgement fitted = judged;
    TakeNearest(*d, fitted);
    fitted.fitted = true;
    // Corners moved towards one pattern are taken only when they fit it clearly.
    if (fitted.rotation == judged.rotation && fitted.slot == judged.slot && fitted.best < kFitTo &&
        fitted.second - fitted.best >= kFittedMargin)
        return fitted;
    return judged;
}

std::vector<SquareMatch> SmallSquareMatch(const cv::Mat& grey, const Square& square, int index,
                                          const AdaptivePatterns& patterns)
{
    const SmallJudgement j = JudgeSmallSquare(grey, square, patterns);
    if (!j.levelled || patterns.empty() || j.best >= kSmallLimit ||
        j.second - j.best < (j.best < kMatchLimit ? kClearMargin : kLooseMargin))
        return {};
    return {SquareMatch{index, j.rotation, j.slot, j.best}};
}

}  // namespace ostrevim
