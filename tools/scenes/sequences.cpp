#include "sequences.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace ostrevim::scenes {
namespace {

constexpr double kDegree = CV_PI / 180.0;
constexpr double kFocal = 1000.0;  // px: a webcam's field of view, about 65 degrees across at 1280 px
constexpr int kDeskPad = 400;      // px of desk drawn around the reference picture (beyond: mirrored)
constexpr int kDeskClutter = 8;
constexpr float kMinWidth = 60.0f, kMaxWidth = 130.0f;  // printed border width, face on
constexpr double kFingerSlide = 0.2;                      // s to slide in or out
constexpr double kFingerShare = 0.28;                    // finger width over the marker's width
constexpr double kMainsHz = 100.0;                       // light pulses per second on 50 Hz mains
constexpr double kBeatHz = 10.0;                         // the pulses against 30 frames per second
constexpr double kDissolveStart = 2.0;                   // s
constexpr double kDissolveTime = 10.0 / kSequenceFps;    // s: ten frames

// A marker's place in the reference picture before the seed moves it a little.
struct Layout {
    int slot;
    float x, y, width;
};

std::vector<Layout> LayoutFor(SequenceKind kind)
{
    switch (kind) {
    case SequenceKind::Still:
        return {{1, 300, 230, 130}, {2, 900, 210, 60}, {3, 450, 530, 85}, {1, 960, 520, 105}};
    case SequenceKind::HandHeld:
        // The quick turn carries the first marker out of the picture; the
        // finger covers the third.
        return {{1, 260, 240, 110}, {2, 720, 200, 70}, {3, 600, 520, 90}, {1, 1000, 470, 130}};
    case SequenceKind::LeaveAndReturn:
        // The turn carries the third marker out through the right edge.
        return {{1, 250, 250, 110}, {3, 520, 520, 75}, {2, 1090, 300, 90}, {1, 680, 180, 60}};
    case SequenceKind::InFront:
        // A hand rests on the first, a pen crosses the second, a hand covers
        // most of the third; nothing comes in front of the fourth.
    case SequenceKind::DissolveToFootage:
    case SequenceKind::DissolveToPhoto:
    case SequenceKind::HandAcross:
    case SequenceKind::FadeToBlack:
        return {{1, 330, 300, 120}, {2, 760, 230, 100}, {3, 620, 520, 110}, {1, 1040, 480, 90}};
    case SequenceKind::SlideOver:
        // The second is slid over the first; the other two stay clear.
        return {{3, 640, 380, 120}, {2, 640, 380, 120}, {1, 220, 170, 100}, {1, 1080, 560, 90}};
    case SequenceKind::HandHeld15:
    case SequenceKind::HandHeld10:
        break;
    }
    return {};
}

double Smoothstep(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p)
{
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2f(static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2]));
}

Quad Apply(const cv::Matx33d& h, const Quad& quad)
{
    Quad out;
    for (size_t k = 0; k < quad.size(); ++k)
        out[k] = Apply(h, quad[k]);
    return out;
}

cv::Point2f Centre(const Quad& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

// The picture spans -0.5 .. size - 0.5 on each axis (pixel centres on integers).
bool WhollyInside(const Quad& q, cv::Size size)
{
    for (const cv::Point2f& p : q)
        if (p.x < -0.5f || p.y < -0.5f || p.x > size.width - 0.5f || p.y > size.height - 0.5f)
            return false;
    return true;
}

bool Overlaps(const Quad& q, cv::Size size)
{
    const float r = size.width - 0.5f, b = size.height - 0.5f;
    const std::vector<cv::Point2f> picture{{-0.5f, -0.5f}, {-0.5f, b}, {r, b}, {r, -0.5f}};
    std::vector<cv::Point2f> quad(q.begin(), q.end()), common;
    return cv::intersectConvexConvex(quad, picture, common) > 0.0f;
}

// The desk: the textured background or a photograph covering it, and a few
// things that are not markers.
cv::Mat MakeDesk(const cv::Mat& photo, std::uint64_t seed)
{
    const cv::Size size(kSequenceSize.width + 2 * kDeskPad, kSequenceSize.height + 2 * kDeskPad);
    cv::Mat desk;
    if (photo.empty()) {
        desk = MakeBackground(size, seed);
    } else {
        const double scale = std::max(static_cast<double>(size.width) / photo.cols,
                                      static_cast<double>(size.height) / photo.rows);
        cv::Mat large;
        cv::resize(photo, large, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
        desk = large(cv::Rect((large.cols - size.width) / 2, (large.rows - size.height) / 2, size.width, size.height))
                   .clone();
    }
    AddClutter(desk, kDeskClutter, seed + 1);
    return desk;
}

// Light for one frame, row by row: the dim room's gain, the flicker's swing
// from frame to frame, and its bands rolling down the picture.
std::vector<double> RowLight(const SequenceLook& look, double t, int rows, cv::RNG& rng)
{
    const double swing = look.flicker * (0.7 * std::sin(2.0 * CV_PI * kBeatHz * t) + 0.3 * rng.uniform(-1.0, 1.0));
    std::vector<double> light(rows);
    for (int y = 0; y < rows; ++y) {
        const double band = look.rollingBand * std::sin(2.0 * CV_PI * (2.5 * y / rows + kMainsHz * t));
        light[y] = look.gain * (1.0 + swing + band);
    }
    return light;
}

void LightAndNoise(cv::Mat& frame, const std::vector<double>& light, double noise, cv::RNG& rng)
{
    for (int y = 0; y < frame.rows; ++y)
        if (light[y] != 1.0)
            frame.row(y).convertTo(frame.row(y), -1, light[y]);
    if (noise <= 0.0)
        return;
    // Whole grey levels of noise: as good as any at 8 bits, and kept per
    // thread so that a frame does not fault in fresh pages.
    thread_local cv::Mat grain;
    grain.create(frame.size(), CV_16SC(frame.channels()));
    rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(noise));
    cv::add(frame, grain, frame, cv::noArray(), frame.depth());
}

void DrawFingerBar(cv::Mat& frame, cv::Point2f base, cv::Point2f tip, float width)
{
    constexpr int kShift = 4;  // sub-pixel coordinates for cv::line
    const auto fixed = [](cv::Point2f p) { return cv::Point(cvRound(p.x * 16.0f), cvRound(p.y * 16.0f)); };
    // Shaded across: darker sides, lighter middle, a highlight along the top.
    const std::array<std::pair<float, cv::Scalar>, 3> layers{{
        {1.0f, cv::Scalar(105, 135, 190)},
        {0.65f, cv::Scalar(135, 170, 225)},
        {0.25f, cv::Scalar(165, 195, 240)},
    }};
    for (const auto& [share, colour] : layers) {
        const cv::Point2f along = tip - base;
        const float length = std::max(1e-3f, static_cast<float>(cv::norm(along)));
        // Narrower layers end short of the tip by as much as they are narrower, so the tip stays round.
        const cv::Point2f end = tip - along * ((1.0f - share) * width / 2.0f / length);
        cv::line(frame, fixed(base), fixed(end), colour, std::max(1, cvRound(width * share)), cv::LINE_AA, kShift);
    }
}

// A hand's or a pen's shadow on the paper: its shape moved away from the
// light, soft, darkening what lies under it.
void DrawShadow(cv::Mat& frame, const std::vector<std::array<cv::Point2f, 2>>& axes, const std::vector<float>& widths,
                cv::Point2f away)
{
    cv::Rect box;
    for (size_t i = 0; i < axes.size(); ++i)
        for (const cv::Point2f& p : axes[i]) {
            const int r = cvCeil(widths[i]) + 20;
            box |= cv::Rect(cvFloor(p.x + away.x) - r, cvFloor(p.y + away.y) - r, 2 * r, 2 * r);
        }
    box &= cv::Rect(cv::Point(0, 0), frame.size());
    if (box.empty())
        return;
    cv::Mat shade = cv::Mat::zeros(box.size(), CV_32F);
    const cv::Point2f origin(static_cast<float>(box.x), static_cast<float>(box.y));
    for (size_t i = 0; i < axes.size(); ++i)
        cv::line(shade, axes[i][0] + away - origin, axes[i][1] + away - origin, cv::Scalar(1.0),
                 std::max(1, cvRound(widths[i])), cv::LINE_AA);
    cv::GaussianBlur(shade, shade, cv::Size(), 6.0);
    cv::Mat part = frame(box), lit;
    part.convertTo(lit, CV_32FC3);
    cv::Mat light = 1.0 - 0.4 * shade, light3;
    cv::merge(std::vector<cv::Mat>{light, light, light}, light3);
    lit = lit.mul(light3);
    lit.convertTo(part, CV_8UC3);
}

void DrawPen(cv::Mat& frame, cv::Point2f base, cv::Point2f tip, float width)
{
    const auto fixed = [](cv::Point2f p) { return cv::Point(cvRound(p.x * 16.0f), cvRound(p.y * 16.0f)); };
    cv::line(frame, fixed(base), fixed(tip), cv::Scalar(75, 35, 25), std::max(1, cvRound(width)), cv::LINE_AA, 4);
    cv::line(frame, fixed(base), fixed(tip), cv::Scalar(120, 75, 60), std::max(1, cvRound(width * 0.25f)), cv::LINE_AA,
             4);
}

// The library's own street: a textured picture with figures (shaded upright
// bars) walking across it, t seconds after it came in.
cv::Mat OwnStreet(const cv::Mat& still, double t)
{
    cv::Mat street = still.clone();
    const struct {
        float y, height, start, speed;
    } figures[] = {{420, 260, 100, 90}, {360, 200, 1100, -60}, {520, 300, 600, 45}, {300, 160, 900, -110}};
    for (const auto& f : figures) {
        const float x = f.start + f.speed * static_cast<float>(t);
        const float sway = 6.0f * static_cast<float>(std::sin(6.0 * t + f.start));
        DrawFingerBar(street, {x + sway, f.y + f.height}, {x, f.y}, f.height * 0.22f);
    }
    return street;
}

// Filled outline of a quad over a whole picture.
void FillQuad(cv::Mat& mask, const Quad& q)
{
    std::vector<cv::Point> outline;
    for (const cv::Point2f& p : q)
        outline.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(255), cv::LINE_8);
}

// The white sheet's outline around a marker's border, as printed with layout.
Quad SheetAround(const Quad& border, const PrintLayout& layout)
{
    const float m = static_cast<float>(layout.margin), e = static_cast<float>(layout.margin + layout.MarkerSize());
    const float s = static_cast<float>(layout.SheetSize());
    const cv::Point2f inner[4] = {{m, m}, {m, e}, {e, e}, {e, m}};
    const cv::Matx33d h(cv::getPerspectiveTransform(inner, border.data()));
    return Apply(h, Quad{cv::Point2f(0, 0), cv::Point2f(0, s), cv::Point2f(s, s), cv::Point2f(s, 0)});
}

// Each marker's share of its field under what is in front.
void HiddenShares(SequenceFrame& out)
{
    for (SequenceMarker& m : out.markers) {
        std::vector<cv::Point> outline;
        for (const cv::Point2f& p : m.field)
            outline.emplace_back(cvRound(p.x), cvRound(p.y));
        const cv::Rect box = cv::boundingRect(outline) & cv::Rect(cv::Point(0, 0), kSequenceSize);
        if (box.empty())
            continue;
        cv::Mat field = cv::Mat::zeros(box.size(), CV_8UC1);
        cv::fillPoly(field, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
        const int all = cv::countNonZero(field);
        cv::bitwise_and(field, out.inFront(box), field);
        m.hidden = all > 0 ? cv::countNonZero(field) / static_cast<double>(all) : 0.0;
        m.covered = m.covered || m.hidden > 0.0;
    }
}

// The rate variants show the hand-held scene.
SequenceKind SceneOf(SequenceKind kind)
{
    return kind == SequenceKind::HandHeld15 || kind == SequenceKind::HandHeld10 ? SequenceKind::HandHeld : kind;
}

}  // namespace

const std::vector<SequenceKind>& AllSequenceKinds()
{
    static const std::vector<SequenceKind> all{
        SequenceKind::Still,      SequenceKind::HandHeld,          SequenceKind::LeaveAndReturn,
        SequenceKind::InFront,    SequenceKind::DissolveToFootage, SequenceKind::DissolveToPhoto,
        SequenceKind::SlideOver,  SequenceKind::HandAcross,        SequenceKind::FadeToBlack,
        SequenceKind::HandHeld15, SequenceKind::HandHeld10};
    return all;
}

std::string SequenceName(SequenceKind kind)
{
    switch (kind) {
    case SequenceKind::Still: return "still";
    case SequenceKind::HandHeld: return "hand-held";
    case SequenceKind::LeaveAndReturn: return "leave-and-return";
    case SequenceKind::InFront: return "in-front";
    case SequenceKind::DissolveToFootage: return "dissolve-footage";
    case SequenceKind::DissolveToPhoto: return "dissolve-photo";
    case SequenceKind::SlideOver: return "slide-over";
    case SequenceKind::HandAcross: return "hand-across";
    case SequenceKind::FadeToBlack: return "fade-to-black";
    case SequenceKind::HandHeld15: return "hand-held-15";
    case SequenceKind::HandHeld10: return "hand-held-10";
    }
    return "?";
}

int SequenceLength(SequenceKind kind)
{
    switch (kind) {
    case SequenceKind::HandHeld: return 600;
    case SequenceKind::HandHeld15: return 300;
    case SequenceKind::HandHeld10: return 200;
    case SequenceKind::DissolveToFootage:
    case SequenceKind::DissolveToPhoto: return 150;
    case SequenceKind::SlideOver: return 240;
    case SequenceKind::HandAcross:
    case SequenceKind::FadeToBlack: return 180;
    default: return 300;
    }
}

double SequenceFps(SequenceKind kind)
{
    return kind == SequenceKind::HandHeld15 ? 15.0 : kind == SequenceKind::HandHeld10 ? 10.0 : kSequenceFps;
}

double Sequence::Motion::At(double t) const
{
    switch (shape) {
    case Wave: return amount * std::sin(2.0 * CV_PI * start * t + duration);
    case Step: return amount * Smoothstep((t - start) / duration);
    case Bump: {
        const double u = (t - start) / duration;
        return u <= 0.0 || u >= 1.0 ? 0.0 : amount * std::pow(std::sin(CV_PI * u), 2.0);
    }
    }
    return 0.0;
}

Sequence::Sequence(SequenceKind kind, std::uint64_t seed, const SequenceArt& art)
    : kind_(kind), scene_(SceneOf(kind)),
      seed_(seed * 1000003u + static_cast<std::uint64_t>(scene_) * 7919u + 17u), look_(art.look),
      layout_(art.layout)
{
    cv::RNG rng(seed_);
    for (const Layout& at : LayoutFor(scene_)) {
        MarkerPose pose;
        pose.centre = {at.x + static_cast<float>(rng.uniform(-25.0, 25.0)),
                       at.y + static_cast<float>(rng.uniform(-25.0, 25.0))};
        pose.width = std::clamp(at.width * static_cast<float>(rng.uniform(0.92, 1.08)), kMinWidth, kMaxWidth);
        pose.angle = static_cast<float>(rng.uniform(0.0, 360.0));
        const double tilt = rng.uniform(0.0, 35.0), towards = rng.uniform(0.0, 2.0 * CV_PI);
        pose.tiltX = static_cast<float>(tilt * std::cos(towards));
        pose.tiltY = static_cast<float>(tilt * std::sin(towards));
        pose.focal = static_cast<float>(kSequenceSize.width);
        slots_.push_back(at.slot);
        borders_.push_back(BorderCorners(pose));
        fields_.push_back(art.field ? art.field(slots_.size() - 1, at.slot) : MakePattern(at.slot));
    }
    desk_ = MakeDesk(art.background, seed_);
    if (kind == SequenceKind::SlideOver) {
        // The second sheet is the first's, moved: on the desk's plane.
        slidMarker_ = 1;
        borders_[1] = borders_[0];
    }

    const auto waves = [&rng](Axis& axis, int count, double lowHz, double highHz, double low, double high) {
        for (int i = 0; i < count; ++i)
            axis.push_back({Motion::Wave, rng.uniform(lowHz, highHz), rng.uniform(0.0, 2.0 * CV_PI),
                            rng.uniform(low, high)});
    };
    switch (scene_) {
    case SequenceKind::Still:
    case SequenceKind::HandHeld15:
    case SequenceKind::HandHeld10: break;
    case SequenceKind::HandHeld:
        // Wander (the arm), tremor (the hand), two jerks and a quick turn away and back.
        waves(yaw_, 2, 0.05, 0.2, 0.6, 1.2);
        waves(pitch_, 2, 0.05, 0.2, 0.5, 1.0);
        waves(roll_, 1, 0.05, 0.15, 0.5, 1.0);
        waves(zoom_, 2, 0.05, 0.15, 0.01, 0.03);
        waves(yaw_, 3, 1.5, 6.0, 0.03, 0.07);
        waves(pitch_, 3, 1.5, 6.0, 0.03, 0.07);
        waves(roll_, 2, 1.5, 6.0, 0.02, 0.05);
        yaw_.push_back({Motion::Bump, 5.0, 0.2, 1.5});
        pitch_.push_back({Motion::Bump, 18.0, 0.17, -1.2});
        yaw_.push_back({Motion::Step, 14.0, 0.6, -22.0});
        yaw_.push_back({Motion::Step, 15.6, 0.6, 22.0});
        break;
    case SequenceKind::LeaveAndReturn:
        // A slow turn (3 s) that takes one marker out, 2.5 s away, and back.
        waves(yaw_, 3, 1.5, 6.0, 0.015, 0.035);
        waves(pitch_, 3, 1.5, 6.0, 0.015, 0.035);
        yaw_.push_back({Motion::Step, 1.0, 3.0, 20.0});
        yaw_.push_back({Motion::Step, 6.5, 3.0, -20.0});
        break;
    case SequenceKind::InFront:
    case SequenceKind::DissolveToFootage:
    case SequenceKind::DissolveToPhoto:
    case SequenceKind::SlideOver:
    case SequenceKind::HandAcross:
    case SequenceKind::FadeToBlack:
        // Held in the hand: the arm's wander and the hand's tremor.
        waves(yaw_, 2, 0.05, 0.2, 0.4, 0.8);
        waves(pitch_, 2, 0.05, 0.2, 0.3, 0.7);
        waves(yaw_, 3, 1.5, 6.0, 0.02, 0.05);
        waves(pitch_, 3, 1.5, 6.0, 0.02, 0.05);
        break;
    }

    if (scene_ == SequenceKind::HandHeld) {
        // A finger pressing the paper down, across one side's border into the field.
        finger_.marker = 2;
        finger_.enter = 8.0;
        finger_.leave = 8.45;
        const Quad& border = borders_[finger_.marker];
        const int side = rng.uniform(0, 4);
        const cv::Point2f centre = Centre(border), middle = (border[side] + border[(side + 1) % 4]) * 0.5f;
        const cv::Point2f out = middle - centre;
        const float reach = static_cast<float>(cv::norm(out));
        finger_.tip = centre + out * 0.55f;
        finger_.base = middle + out * (300.0f / reach);
        finger_.width = static_cast<float>(kFingerShare * reach * 2.0);
    }
    if (kind == SequenceKind::InFront)
        PlaceOccluders(rng);
    if (kind == SequenceKind::HandAcross)
        PlaceHandsAcross(rng);
    if (kind == SequenceKind::SlideOver) {
        // Slid in from beside the first, creeping over part of it, then wholly
        // over it and on beyond it.
        const float width = static_cast<float>(cv::norm(borders_[0][1] - borders_[0][0]));
        const double angle = rng.uniform(-0.5, 0.5) + (rng.uniform(0, 2) ? CV_PI : 0.0);
        const cv::Point2f along(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        slide_.enter = 1.0;
        slide_.rest = 2.0;
        slide_.leave = 3.5;
        slide_.gone = 5.5;
        slide_.in = -along * (width * 2.0f);
        slide_.restFrom = -along * (width * 0.75f);
        slide_.restTo = -along * (width * 0.5f);
        slide_.out = along * (width * 2.0f);
    }
    if (kind == SequenceKind::DissolveToFootage || kind == SequenceKind::DissolveToPhoto) {
        for (const cv::Mat& picture : art.incoming) {
            // Covering the picture, cut about its middle.
            const double scale = std::max(static_cast<double>(kSequenceSize.width) / picture.cols,
                                          static_cast<double>(kSequenceSize.height) / picture.rows);
            cv::Mat large;
            cv::resize(picture, large, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
            incoming_.push_back(large(cv::Rect((large.cols - kSequenceSize.width) / 2,
                                               (large.rows - kSequenceSize.height) / 2, kSequenceSize.width,
                                               kSequenceSize.height))
                                    .clone());
        }
        incomingFps_ = art.incomingFps;
        if (incoming_.empty()) {
            incoming_.push_back(MakeBackground(kSequenceSize, seed_ + 5));
            AddClutter(incoming_.back(), kDeskClutter, seed_ + 6);
            walkers_ = kind == SequenceKind::DissolveToFootage;
        }
    }
}

Quad Sequence::BorderAt(size_t i, double t) const
{
    if (static_cast<int>(i) != slidMarker_)
        return borders_[i];
    const cv::Point2f offset = t <= slide_.enter ? slide_.in : t >= slide_.gone ? slide_.out : slide_.OffsetAt(t);
    Quad out = borders_[i];
    for (cv::Point2f& p : out)
        p += offset;
    return out;
}

double Sequence::DissolvedAt(double t) const
{
    if (kind_ != SequenceKind::DissolveToFootage && kind_ != SequenceKind::DissolveToPhoto)
        return 0.0;
    return std::clamp((t - kDissolveStart) / kDissolveTime, 0.0, 1.0);
}

cv::Mat Sequence::IncomingAt(double t) const
{
    const double since = std::max(0.0, t - kDissolveStart);
    if (walkers_)
        return OwnStreet(incoming_.front(), since);
    const size_t at = incomingFps_ > 0.0 ? static_cast<size_t>(since * incomingFps_ + 1e-6) : 0;
    return incoming_[std::min(at, incoming_.size() - 1)];
}

double Sequence::LightShareAt(double t) const
{
    if (kind_ != SequenceKind::FadeToBlack)
        return 1.0;
    return 1.0 - Smoothstep(t - 2.0) + Smoothstep(t - 4.0);
}

// A hand of four fingers and a palm, reaching from `from` (a direction)
// until its finger tips lie `depth` of the marker's width past the near
// side of its border; a pen laid across a marker.
Sequence::Occluder Sequence::Hand(int marker, double depth, cv::RNG& rng, cv::Point2f& from,
                                  cv::Point2f& across) const
{
    const Quad& border = borders_[marker];
    const cv::Point2f centre = Centre(border);
    const float width = static_cast<float>(cv::norm(border[1] - border[0]));
    const double angle = rng.uniform(0.0, 2.0 * CV_PI);
    from = cv::Point2f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
    across = cv::Point2f(-from.y, from.x);
    const float finger = width * 0.16f;
    const cv::Point2f tips = centre + from * static_cast<float>(width * (0.5 - depth));
    Occluder o;
    for (int f = 0; f < 4; ++f) {
        const float side = (f - 1.5f) * finger * 1.15f;
        const float shorter = (f == 0 || f == 3) ? finger * 0.8f : 0.0f;
        o.bars.push_back(
            {tips + across * side + from * (shorter + width * 0.9f), tips + across * side + from * shorter, finger});
    }
    o.bars.push_back({tips + from * (width * 0.9f + finger * 2.5f), tips + from * (width * 2.4f), finger * 5.0f});
    return o;
}

// Two hands slid sideways across two markers, without resting: across the
// first with the finger tips at its middle, across most of the third.
void Sequence::PlaceHandsAcross(cv::RNG& rng)
{
    const auto across = [&](int marker, double depth, double enter, double time) {
        cv::Point2f from, side;
        Occluder o = Hand(marker, depth, rng, from, side);
        const float width = static_cast<float>(cv::norm(borders_[marker][1] - borders_[marker][0]));
        o.enter = enter;
        o.rest = enter + 0.3;
        o.leave = enter + time - 0.3;
        o.gone = enter + time;
        o.in = -side * (width * 2.0f);
        o.restFrom = -side * (width * 1.1f);
        o.restTo = side * (width * 1.1f);
        o.out = side * (width * 2.0f);
        occluders_.push_back(o);
    };
    across(0, 0.5, 1.0, 2.0);
    across(2, 0.8, 3.5, 2.0);
}

void Sequence::PlaceOccluders(cv::RNG& rng)
{
    const auto hand = [&](int marker, double depth, double enter, double leave) {
        cv::Point2f from, across;
        Occluder o = Hand(marker, depth, rng, from, across);
        const float width = static_cast<float>(cv::norm(borders_[marker][1] - borders_[marker][0]));
        o.enter = enter;
        o.rest = enter + 0.5;
        o.leave = leave;
        o.gone = leave + 0.5;
        o.in = from * (width * 2.2f);
        o.restFrom = cv::Point2f();
        o.restTo = across * (width * 0.05f);
        o.out = from * (width * 2.2f);
        occluders_.push_back(o);
    };
    hand(0, 0.45, 1.0, 3.5);
    // The pen crosses the second marker over two seconds, at a slant.
    {
        const Quad& border = borders_[1];
        const cv::Point2f centre = Centre(border);
        const float width = static_cast<float>(cv::norm(border[1] - border[0]));
        const double angle = rng.uniform(0.0, 2.0 * CV_PI);
        const cv::Point2f along(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        const cv::Point2f across(-along.y, along.x);
        Occluder pen;
        pen.pen = true;
        pen.bars.push_back({centre - along * (width * 1.2f), centre + along * (width * 2.5f), width * 0.07f});
        pen.enter = 4.0;
        pen.rest = 4.4;
        pen.leave = 6.4;
        pen.gone = 6.8;
        pen.in = -across * (width * 1.6f);
        pen.restFrom = -across * (width * 0.5f);
        pen.restTo = across * (width * 0.5f);
        pen.out = across * (width * 1.6f);
        occluders_.push_back(pen);
    }
    hand(2, 0.6, 6.5, 9.0);
}

cv::Point2f Sequence::Occluder::OffsetAt(double t) const
{
    if (t < rest)
        return in + (restFrom - in) * static_cast<float>(Smoothstep((t - enter) / (rest - enter)));
    if (t < leave)
        return restFrom + (restTo - restFrom) * static_cast<float>((t - rest) / (leave - rest));
    return restTo + (out - restTo) * static_cast<float>(Smoothstep((t - leave) / (gone - leave)));
}

cv::Matx33d Sequence::CameraAt(double t) const
{
    const auto sum = [t](const Axis& axis) {
        double total = 0.0;
        for (const Motion& m : axis)
            total += m.At(t);
        return total;
    };
    const double yaw = sum(yaw_) * kDegree, pitch = sum(pitch_) * kDegree, roll = sum(roll_) * kDegree;
    const double focal = kFocal * (1.0 + sum(zoom_));
    const double cx = (kSequenceSize.width - 1) / 2.0, cy = (kSequenceSize.height - 1) / 2.0;
    const cv::Matx33d unproject(1.0 / kFocal, 0.0, -cx / kFocal, 0.0, 1.0 / kFocal, -cy / kFocal, 0.0, 0.0, 1.0);
    const cv::Matx33d project(focal, 0.0, cx, 0.0, focal, cy, 0.0, 0.0, 1.0);
    const cv::Matx33d ry(std::cos(yaw), 0.0, std::sin(yaw), 0.0, 1.0, 0.0, -std::sin(yaw), 0.0, std::cos(yaw));
    const cv::Matx33d rx(1.0, 0.0, 0.0, 0.0, std::cos(pitch), -std::sin(pitch), 0.0, std::sin(pitch), std::cos(pitch));
    const cv::Matx33d rz(std::cos(roll), -std::sin(roll), 0.0, std::sin(roll), std::cos(roll), 0.0, 0.0, 0.0, 1.0);
    return project * rz * rx * ry * unproject;
}

bool Sequence::FingerAt(const cv::Matx33d& camera, double t, cv::Point2f& base, cv::Point2f& tip,
                        float& width) const
{
    if (finger_.marker < 0 || t <= finger_.enter || t >= finger_.leave + kFingerSlide)
        return false;
    const double in = std::min(Smoothstep((t - finger_.enter) / kFingerSlide),
                               1.0 - Smoothstep((t - finger_.leave) / kFingerSlide));
    // Drawn back along its own axis until the tip clears the paper.
    const cv::Point2f along = finger_.tip - finger_.base;
    const float length = static_cast<float>(cv::norm(along));
    const float back = static_cast<float>((1.0 - in) * finger_.width * 3.0);
    const cv::Point2f wiggle = cv::Point2f(-along.y, along.x) * static_cast<float>(1.5 * std::sin(7.0 * t) / length);
    const cv::Point2f shift = -along * (back / length) + wiggle;
    base = Apply(camera, finger_.base + shift);
    tip = Apply(camera, finger_.tip + shift);
    const cv::Point2f across(-along.y / length * finger_.width / 2.0f, along.x / length * finger_.width / 2.0f);
    width = static_cast<float>(cv::norm(Apply(camera, finger_.tip + shift + across) -
                                        Apply(camera, finger_.tip + shift - across)));
    return true;
}

SequenceFrame Sequence::Frame(int index) const
{
    SequenceFrame out;
    out.index = index;
    out.time = index / Fps();
    const double t = out.time;
    const cv::Matx33d camera = CameraAt(t);

    const cv::Matx33d fromDesk = camera * cv::Matx33d(1.0, 0.0, -kDeskPad, 0.0, 1.0, -kDeskPad, 0.0, 0.0, 1.0);
    cv::warpPerspective(desk_, out.frame, fromDesk, kSequenceSize, cv::INTER_LINEAR, cv::BORDER_REFLECT_101);

    cv::Point2f fingerBase, fingerTip;
    float fingerWidth = 0.0f;
    const bool finger = FingerAt(camera, t, fingerBase, fingerTip, fingerWidth);
    for (size_t i = 0; i < borders_.size(); ++i) {
        SequenceMarker m;
        m.slot = slots_[i];
        m.border = Apply(camera, BorderAt(i, t));
        m.field = PlacePatternAt(out.frame, m.slot, fields_[i], m.border, layout_, EdgeDrawing::Exact).field;
        m.inView = WhollyInside(m.border, kSequenceSize);
        m.partlyInView = m.inView || Overlaps(m.border, kSequenceSize);
        if (finger) {
            // The finger's outline: its axis widened by half its width.
            const std::vector<cv::Point2f> border(m.border.begin(), m.border.end());
            for (int s = 0; s <= 32 && !m.covered; ++s) {
                const cv::Point2f p = fingerBase + (fingerTip - fingerBase) * (s / 32.0f);
                m.covered = cv::pointPolygonTest(border, p, true) > -fingerWidth / 2.0f;
            }
        }
        out.markers.push_back(m);
    }
    if (finger) {
        DrawFingerBar(out.frame, fingerBase, fingerTip, fingerWidth);
        // What the finger hides of the field is in front, as a hand is.
        out.inFront = cv::Mat::zeros(kSequenceSize, CV_8UC1);
        cv::line(out.inFront, fingerBase, fingerTip, cv::Scalar(255), std::max(1, cvRound(fingerWidth)), cv::LINE_8);
        HiddenShares(out);
    }
    if (!occluders_.empty())
        DrawOccluders(camera, t, out);
    if (slidMarker_ >= 0) {
        // The slid sheet lies in front of whatever it covers.
        out.inFront = cv::Mat::zeros(kSequenceSize, CV_8UC1);
        FillQuad(out.inFront, SheetAround(out.markers[slidMarker_].border, layout_));
        const SequenceMarker slid = out.markers[slidMarker_];
        HiddenShares(out);
        out.markers[slidMarker_] = slid;
    }
    if (const double dissolved = DissolvedAt(t); dissolved > 0.0) {
        cv::addWeighted(out.frame, 1.0 - dissolved, IncomingAt(t), dissolved, 0.0, out.frame);
        for (SequenceMarker& m : out.markers)
            m.shown = 1.0 - dissolved;
    }

    // The picture moves while the shutter is open: smeared along the path of
    // the point now at the centre, half before and half after the frame's time.
    if (look_.exposure > 0.0) {
        const double half = look_.exposure / Fps() / 2.0;
        const cv::Point2f centre((kSequenceSize.width - 1) / 2.0f, (kSequenceSize.height - 1) / 2.0f);
        const cv::Point2f seen = Apply(camera.inv(), centre);
        const cv::Point2f path = Apply(CameraAt(t + half), seen) - Apply(CameraAt(t - half), seen);
        MotionBlur(out.frame, cv::norm(path), std::atan2(-path.y, path.x) / kDegree);
    }
    if (look_.focusBlur > 0.0)
        cv::GaussianBlur(out.frame, out.frame, cv::Size(), look_.focusBlur);
    cv::RNG rng(seed_ * 2654435761u + static_cast<std::uint64_t>(index) * 40503u + 1u);
    std::vector<double> light = RowLight(look_, t, out.frame.rows, rng);
    if (const double share = LightShareAt(t); share < 1.0) {
        for (double& l : light)
            l *= share;
        for (SequenceMarker& m : out.markers)
            m.shown = share;
    }
    LightAndNoise(out.frame, light, look_.noise, rng);
    return out;
}

void Sequence::DrawOccluders(const cv::Matx33d& camera, double t, SequenceFrame& out) const
{
    out.inFront = cv::Mat::zeros(kSequenceSize, CV_8UC1);
    for (const Occluder& o : occluders_) {
        if (t <= o.enter || t >= o.gone)
            continue;
        const cv::Point2f offset = o.OffsetAt(t);
        std::vector<std::array<cv::Point2f, 2>> axes;
        std::vector<float> widths;
        for (const Bar& bar : o.bars) {
            const cv::Point2f base = Apply(camera, bar.base + offset), tip = Apply(camera, bar.tip + offset);
            const cv::Point2f along = bar.tip - bar.base;
            const float length = std::max(1e-3f, static_cast<float>(cv::norm(along)));
            const cv::Point2f across(-along.y / length * bar.width / 2.0f, along.x / length * bar.width / 2.0f);
            axes.push_back({base, tip});
            widths.push_back(static_cast<float>(
                cv::norm(Apply(camera, bar.tip + offset + across) - Apply(camera, bar.tip + offset - across))));
        }
        // Light from above the camera's top left: the shadow falls to the bottom right.
        DrawShadow(out.frame, axes, widths, o.pen ? cv::Point2f(5.0f, 7.0f) : cv::Point2f(16.0f, 20.0f));
        for (size_t i = 0; i < axes.size(); ++i) {
            if (o.pen)
                DrawPen(out.frame, axes[i][0], axes[i][1], widths[i]);
            else
                DrawFingerBar(out.frame, axes[i][0], axes[i][1], widths[i]);
            cv::line(out.inFront, axes[i][0], axes[i][1], cv::Scalar(255), std::max(1, cvRound(widths[i])), cv::LINE_8);
        }
    }
    HiddenShares(out);
}

SequenceFrame MakeSequenceFrame(SequenceKind kind, int index, std::uint64_t seed, const SequenceArt& art)
{
    return Sequence(kind, seed, art).Frame(index);
}

}  // namespace ostrevim::scenes
