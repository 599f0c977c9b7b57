/*
 * Builds synthetic frames: a generated background, clutter, marker sheets warped into perspective,
 * and then light, blur, noise, gain and compression. A pose becomes four border corners, these
 * give a matrix from sheet to frame, and that matrix both draws the sheet and yields the field
 * corners returned as the true position. The drawing and degrading functions change the caller's
 * frame, and the effects round and clip to its pixel type, so the order of calls affects the
 * result. Random parts start their own generator from a seed, so equal seeds and inputs repeat.
 */
#include "scene.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrevim::scenes {
namespace {

constexpr double kDegree = CV_PI / 180.0;
constexpr double kExactWarpShrink = 1.0;  // the best of 0.6 to 2 for edge placement

cv::Scalar RandomColour(cv::RNG& rng, int low, int high)
{
    return cv::Scalar(rng.uniform(low, high), rng.uniform(low, high), rng.uniform(low, high));
}

// Pixel centres sit on integer coordinates, so a picture's outer edge runs
// half a pixel outside its first and last pixel centres.
Quad EdgeQuad(double origin, double size)
{
    const float a = static_cast<float>(origin - 0.5), b = static_cast<float>(origin + size - 0.5);
    // Top left, bottom left, bottom right, top right, the order BorderCorners and SquareAround use
    // too; QuadToQuad pairs corners by index.
    return {cv::Point2f(a, a), cv::Point2f(a, b), cv::Point2f(b, b), cv::Point2f(b, a)};
}

Quad Transformed(const Quad& quad, const cv::Matx33d& h)
{
    Quad out;
    for (size_t k = 0; k < quad.size(); ++k) {
        const cv::Vec3d p = h * cv::Vec3d(quad[k].x, quad[k].y, 1.0);
        out[k] = cv::Point2f(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
    }
    return out;
}

cv::Matx33d QuadToQuad(const Quad& from, const Quad& to)
{
    return cv::Matx33d(cv::getPerspectiveTransform(from.data(), to.data()));
}

// The in-plane angle of a quad whose first two corners are a picture's top
// left and bottom left, in counter-clockwise quarter turns.
int QuarterTurns(const Quad& quad)
{
    const cv::Point2f up = quad[0] - quad[1];
    // An upright quad has up = (0, -h), which gives 0 degrees; turned left it has (-h, 0), which
    // gives 90 and so 1. A turn to the right gives -90, and adding 4 brings the remainder -1 to 3.
    const double angle = std::atan2(-up.x, -up.y) / kDegree;
    return ((static_cast<int>(std::lround(angle / 90.0)) % 4) + 4) % 4;
}

// The sheet shrunk with area averaging towards the size it will be drawn at,
// so the warp does not alias; returns the matrix from the smaller sheet to
// the frame. Quick: the warp may shrink it up to two times more. Exact: it is
// brought to about its drawn size, and its new size, rounded to whole pixels,
// is the scale (given only a factor, resize scales by the factor, not by the
// rounded size, which leaves the far edges up to half a pixel off the matrix).
cv::Matx33d ShrinkForDrawing(cv::Mat& sheet, const cv::Matx33d& sheetToFrame, const Quad& inFrame, EdgeDrawing edges)
{
    double perimeter = 0.0;
    for (size_t k = 0; k < inFrame.size(); ++k)
        perimeter += cv::norm(inFrame[k] - inFrame[(k + 1) % inFrame.size()]);
    // Mean drawn side over sheet side. A 340 px sheet drawn about 85 px wide has scale 0.25: Quick
    // shrinks it to 170 px and leaves the rest to the warp, Exact goes down to 85 px.
    const double scale = perimeter / (4.0 * sheet.cols);
    const double warpShrink = edges == EdgeDrawing::Quick ? 2.0 : kExactWarpShrink;
    if (scale * warpShrink >= 1.0)
        return sheetToFrame;
    const double k = warpShrink * scale;
    cv::Mat small;
    if (edges == EdgeDrawing::Quick)
        cv::resize(sheet, small, cv::Size(), k, k, cv::INTER_AREA);
    else
        cv::resize(sheet, small, cv::Size(cvRound(sheet.cols * k), cvRound(sheet.rows * k)), 0, 0, cv::INTER_AREA);
    const double kx = static_cast<double>(small.cols) / sheet.cols, ky = static_cast<double>(small.rows) / sheet.rows;
    sheet = small;
    // The half-pixel terms line up pixel centres: at half size, small pixel 0 covers sheet pixels
    // 0 and 1, whose middle is 0.5 / 0.5 - 0.5 = 0.5. Without them the drawing would shift against
    // the reported corners.
    const cv::Matx33d smallToSheet(1.0 / kx, 0.0, 0.5 / kx - 0.5, 0.0, 1.0 / ky, 0.5 / ky - 0.5, 0.0, 0.0, 1.0);
    return sheetToFrame * smallToSheet;
}

// Blends the warped picture into the frame within the bounding box of where
// it lands, its edges antialiased through a warped coverage mask.
void DrawWarped(cv::Mat& frame, const cv::Mat& picture, const cv::Matx33d& toFrame, const Quad& outline)
{
    std::vector<cv::Point2f> corners(outline.begin(), outline.end());
    // Clipping to the frame lets a sheet hang over the edge; one wholly outside leaves an empty
    // box and draws nothing.
    const cv::Rect box = (cv::boundingRect(corners) + cv::Size(2, 2)) & cv::Rect(0, 0, frame.cols, frame.rows);
    if (box.empty())
        return;
    const cv::Matx33d shift(1.0, 0.0, -box.x, 0.0, 1.0, -box.y, 0.0, 0.0, 1.0);
    const cv::Matx33d toBox = shift * toFrame;
    cv::Mat warped, coverage;
    cv::warpPerspective(picture, warped, toBox, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpPerspective(cv::Mat(picture.size(), CV_32FC1, cv::Scalar(1.0)), coverage, toBox, box.size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::Mat target = frame(box), base, over;
    target.convertTo(base, CV_32FC3);
    warped.convertTo(over, CV_32FC3);
    cv::Mat alpha;
    cv::merge(std::vector<cv::Mat>(3, coverage), alpha);
    cv::Mat blended = base + alpha.mul(over - base);
    // target is a view of the frame with the same size and type, so this writes into the frame
    // itself.
    blended.convertTo(target, CV_8UC3);
}

void DrawRing(cv::Mat& frame, cv::RNG& rng)
{
    const cv::Point centre(rng.uniform(0, frame.cols), rng.uniform(0, frame.rows));
    const int radius = rng.uniform(10, std::max(11, frame.rows / 6));
    cv::circle(frame, centre, radius, RandomColour(rng, 140, 256), rng.uniform(2, 7), cv::LINE_AA);
}

void DrawWave(cv::Mat& frame, cv::RNG& rng)
{
    std::vector<cv::Point> wave;
    const double y0 = rng.uniform(0.0, static_cast<double>(frame.rows));
    const double amplitude = rng.uniform(5.0, 30.0), period = rng.uniform(40.0, 160.0);
    for (int x = 0; x <= frame.cols; x += 4)
        wave.emplace_back(x, static_cast<int>(y0 + amplitude * std::sin(2.0 * CV_PI * x / period)));
    cv::polylines(frame, wave, false, RandomColour(rng, 150, 256), rng.uniform(2, 5), cv::LINE_AA);
}

void DrawDarkLine(cv::Mat& frame, cv::RNG& rng)
{
    const cv::Point a(rng.uniform(0, frame.cols), rng.uniform(0, frame.rows));
    const cv::Point b(rng.uniform(0, frame.cols), rng.uniform(0, frame.rows));
    cv::line(frame, a, b, RandomColour(rng, 0, 50), rng.uniform(1, 6), cv::LINE_AA);
}

Quad SquareAround(cv::Point2f centre, float side, float angle)
{
    const cv::RotatedRect rect(centre, cv::Size2f(side, side), -angle);
    cv::Point2f p[4];
    rect.points(p);  // bottom left, top left, top right, bottom right for an upright one
    return {p[1], p[0], p[3], p[2]};
}

}  // namespace

cv::Mat MakeBackground(cv::Size size, std::uint64_t seed)
{
    cv::RNG rng(seed);
    // One random colour per 48 px, 13 x 10 for a 640 x 480 frame, stretched by cubic interpolation
    // into soft blotches. The minimum of two per axis keeps tiny frames from getting an empty
    // grid.
    cv::Mat coarse(std::max(2, size.height / 48), std::max(2, size.width / 48), CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(25), cv::Scalar::all(115));
    cv::Mat frame;
    cv::resize(coarse, frame, size, 0, 0, cv::INTER_CUBIC);
    for (int i = 0; i < 6; ++i)
        DrawDarkLine(frame, rng);
    for (int i = 0; i < 3; ++i)
        DrawRing(frame, rng);
    DrawWave(frame, rng);
    return frame;
}

Quad BorderCorners(const MarkerPose& pose)
{
    const double half = pose.width / 2.0;
    const double c = std::cos(pose.angle * kDegree), s = std::sin(pose.angle * kDegree);
    const double cx = std::cos(pose.tiltX * kDegree), sx = std::sin(pose.tiltX * kDegree);
    const double cy = std::cos(pose.tiltY * kDegree), sy = std::sin(pose.tiltY * kDegree);
    const std::array<cv::Point2d, 4> flat{{{-half, -half}, {-half, half}, {half, half}, {half, -half}}};
    Quad out;
    for (size_t k = 0; k < flat.size(); ++k) {
        // Counter-clockwise on screen, where y grows downwards.
        const double x = flat[k].x * c + flat[k].y * s, y = -flat[k].x * s + flat[k].y * c;
        // Tilts about the x axis, then the y axis; the order matters. With width 100, tiltX 60 and
        // focal 800, the top edge moves to y -25, depth 43.3, and lands 25 * 800 / 843.3 = 23.7 px
        // above the centre; the nearer bottom edge lands 26.4 px below. focal + z2 must stay above
        // zero, so focal has to exceed the marker's reach in depth.
        const double y1 = y * cx, z1 = -y * sx;
        const double x2 = x * cy - z1 * sy, z2 = x * sy + z1 * cy;
        const double scale = pose.focal / (pose.focal + z2);
        out[k] = cv::Point2f(static_cast<float>(pose.centre.x + x2 * scale), static_cast<float>(pose.centre.y + y1 * scale));
    }
    return out;
}

Quad PlaceSheetAt(cv::Mat& frame, const cv::Mat& pattern, const Quad& border, const PrintLayout& layout,
                  EdgeDrawing edges)
{
    CV_Assert(frame.type() == CV_8UC3);
    cv::Mat sheet = PrintedMarker(pattern, layout);
    // The given quad is the outer edge of the black border, not of the paper, so the white margin
    // lands outside it and a pose's width is the border's.
    const cv::Matx33d sheetToFrame = QuadToQuad(EdgeQuad(layout.margin, layout.MarkerSize()), border);
    const Quad sheetOutline = Transformed(EdgeQuad(0, layout.SheetSize()), sheetToFrame);
    const cv::Matx33d drawing = ShrinkForDrawing(sheet, sheetToFrame, sheetOutline, edges);
    DrawWarped(frame, sheet, drawing, sheetOutline);
    // Uses the full-size matrix, because the layout counts full-size sheet pixels; drawing may
    // start from the shrunken sheet.
    return Transformed(EdgeQuad(layout.FieldOrigin(), layout.field), sheetToFrame);
}

PlacedMarker PlacePatternAt(cv::Mat& frame, int slot, const cv::Mat& pattern, const Quad& border,
                            const PrintLayout& layout, EdgeDrawing edges)
{
    PlacedMarker placed;
    placed.slot = slot;
    placed.field = PlaceSheetAt(frame, pattern, border, layout, edges);
    placed.quarterTurns = QuarterTurns(placed.field);
    return placed;
}

PlacedMarker PlaceMarkerAt(cv::Mat& frame, int slot, const Quad& border, const PrintLayout& layout)
{
    return PlacePatternAt(frame, slot, MakePattern(slot), border, layout);
}

PlacedMarker PlaceMarker(cv::Mat& frame, int slot, const MarkerPose& pose, const PrintLayout& layout)
{
    return PlaceMarkerAt(frame, slot, BorderCorners(pose), layout);
}

void AddClutter(cv::Mat& frame, int count, std::uint64_t seed)
{
    cv::RNG rng(seed);
    const cv::Mat blankField(kFieldSize, kFieldSize, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < count; ++i) {
        const cv::Point2f centre(rng.uniform(0.0f, static_cast<float>(frame.cols)),
                                 rng.uniform(0.0f, static_cast<float>(frame.rows)));
        const float side = rng.uniform(24.0f, 90.0f), angle = rng.uniform(0.0f, 90.0f);
        // The kinds take turns: an upright dark rectangle, a turned dark square, and a sheet with
        // a marker's border but no glyph. Six items give two of each. Clutter has to be drawn
        // before the markers, or it could cover them.
        switch (i % 3) {
        case 0: {
            const cv::Point corner(static_cast<int>(centre.x), static_cast<int>(centre.y));
            cv::rectangle(frame, cv::Rect(corner, cv::Size(rng.uniform(20, 90), rng.uniform(20, 90))),
                          RandomColour(rng, 0, 60), cv::FILLED);
            break;
        }
        case 1: {
            const Quad q = SquareAround(centre, side, angle);
            std::vector<cv::Point> poly;
            for (const auto& p : q)
                poly.emplace_back(cvRound(p.x), cvRound(p.y));
            cv::fillConvexPoly(frame, poly, RandomColour(rng, 0, 60), cv::LINE_AA);
            break;
        }
        default: PlaceSheetAt(frame, blankField, SquareAround(centre, side, angle)); break;
        }
    }
}

void Degrade(cv::Mat& frame, double blurSigma, double noiseSigma, std::uint64_t seed)
{
    if (blurSigma > 0.0)
        cv::GaussianBlur(frame, frame, cv::Size(), blurSigma);
    if (noiseSigma <= 0.0)
        return;
    cv::Mat noise(frame.size(), CV_32FC(frame.channels()));
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(noiseSigma));
    cv::Mat noisy;
    // Noise is added in floating point because half of it is negative; the sum is rounded and
    // clipped only on the way back. Blur comes first, so it doesn't smooth the noise away.
    frame.convertTo(noisy, CV_32F);
    noisy += noise;
    noisy.convertTo(frame, frame.type());
}

namespace {

// The frame's levels times a light factor per pixel (CV_32FC1, frame size).
void Light(cv::Mat& frame, const cv::Mat& factor)
{
    cv::Mat levels, spread;
    frame.convertTo(levels, CV_32F);
    cv::merge(std::vector<cv::Mat>(frame.channels(), factor), spread);
    levels = levels.mul(spread);
    levels.convertTo(frame, frame.type());
}

// Signed distance of every pixel along the direction angle degrees
// counter-clockwise from the x axis (y grows downwards), from through.
cv::Mat AlongDirection(cv::Size size, cv::Point2f through, double angle)
{
    // At 90 degrees this is (0, -1), so pixels above through get positive distances.
    const float dx = static_cast<float>(std::cos(angle * kDegree)), dy = static_cast<float>(-std::sin(angle * kDegree));
    cv::Mat along(size, CV_32FC1);
    for (int y = 0; y < size.height; ++y) {
        float* row = along.ptr<float>(y);
        for (int x = 0; x < size.width; ++x)
            row[x] = (x - through.x) * dx + (y - through.y) * dy;
    }
    return along;
}

}  // namespace

void LightGradient(cv::Mat& frame, double from, double to, double angle)
{
    const cv::Point2f centre(frame.cols / 2.0f, frame.rows / 2.0f);
    cv::Mat along = AlongDirection(frame.size(), centre, angle);
    double low = 0.0, high = 0.0;
    cv::minMaxLoc(along, &low, &high);
    cv::Mat factor;
    // A straight line that takes low to from and high to to. For a 640 px wide frame at angle 0,
    // distances run from -320 to 319; with from 1 and to 0.4 the left column keeps its light and
    // the right one drops to 0.4.
    along.convertTo(factor, CV_32F, (to - from) / (high - low), from - low * (to - from) / (high - low));
    Light(frame, factor);
}

void ShadowBand(cv::Mat& frame, cv::Point2f through, double angle, double width, double depth, double softness)
{
    // Distance across the band, from its middle line.
    cv::Mat across = cv::abs(AlongDirection(frame.size(), through, angle + 90.0));
    cv::Mat factor(frame.size(), CV_32FC1);
    // width is measured between the middles of the soft edges. With width 100, softness 20 and
    // depth 0.4, the factor is 0.4 up to 40 px from the middle line, 0.7 at 50 px and 1 from 60 px
    // on.
    const double inner = width / 2.0 - softness / 2.0;
    for (int y = 0; y < frame.rows; ++y) {
        const float* a = across.ptr<float>(y);
        float* f = factor.ptr<float>(y);
        for (int x = 0; x < frame.cols; ++x) {
            // The tiny minimum avoids dividing by zero, so softness 0 gives a hard edge.
            const double t = std::clamp((a[x] - inner) / std::max(softness, 1e-6), 0.0, 1.0);
            const double smooth = t * t * (3.0 - 2.0 * t);
            f[x] = static_cast<float>(depth + (1.0 - depth) * smooth);
        }
    }
    Light(frame, factor);
}

void MotionBlur(cv::Mat& frame, double length, double angle)
{
    if (length < 1.0)
        return;
    // Odd, so the kernel has a middle pixel, and wide enough for the streak: length 7 gives 2 * 4
    // + 1 = 9.
    const int side = 2 * static_cast<int>(std::ceil(length / 2.0)) + 1;
    cv::Mat kernel = cv::Mat::zeros(side, side, CV_32FC1);
    const cv::Point2d centre(side / 2.0, side / 2.0);
    const cv::Point2d half(std::cos(angle * kDegree) * length / 2.0, -std::sin(angle * kDegree) * length / 2.0);
    // Drawn at 16x and averaged down, so short and slanted streaks keep their length.
    cv::Mat fine = cv::Mat::zeros(side * 16, side * 16, CV_32FC1);
    // A thickness of 16 fine pixels is one pixel of the final kernel.
    cv::line(fine, (centre - half) * 16.0, (centre + half) * 16.0, cv::Scalar(1.0), 16, cv::LINE_AA);
    cv::resize(fine, kernel, kernel.size(), 0, 0, cv::INTER_AREA);
    // Weights adding up to 1 keep the brightness; the reflected border in the next step keeps the
    // frame's edges from darkening.
    kernel /= cv::sum(kernel)[0];
    cv::filter2D(frame, frame, -1, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT);
}

// Results are clipped to the pixel type: in an 8-bit frame, 200 at gain 1.5 becomes 255, not 300.
void Gain(cv::Mat& frame, double gain) { frame.convertTo(frame, frame.type(), gain); }

void CompressJpeg(cv::Mat& frame, int quality)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", frame, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    // The frame gets a new buffer here, so another cv::Mat that shared the old pixels keeps the
    // uncompressed picture. The result is 8-bit BGR.
    frame = cv::imdecode(bytes, cv::IMREAD_COLOR);
}

}  // namespace ostrevim::scenes
