#include "tie_frames.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim::scenes {
namespace {

using Corners = std::array<cv::Point, 4>;

constexpr int kRim = 6;  // white paper around the texture, so the outline stays whole

// Dark and slightly grainy, below the binary threshold everywhere.
cv::Mat DarkTable(cv::Size size, cv::RNG& rng)
{
    cv::Mat frame(size, CV_8UC3);
    rng.fill(frame, cv::RNG::UNIFORM, 30, 70);
    return frame;
}

// A white field on exactly these corners, filled inside its rim with colour
// grain whose grey stays within 65..127: the stretch keeps every step there.
void DrawField(cv::Mat& frame, const Corners& corners, cv::RNG& rng)
{
    cv::Mat field = cv::Mat::zeros(frame.size(), CV_8UC1);
    cv::fillConvexPoly(field, corners.data(), 4, cv::Scalar(255));
    frame.setTo(cv::Scalar::all(235), field);
    cv::Mat inside;
    cv::erode(field, inside, cv::getStructuringElement(cv::MORPH_RECT, {2 * kRim + 1, 2 * kRim + 1}));
    cv::Mat grain(frame.size(), CV_8UC3);
    rng.fill(grain, cv::RNG::UNIFORM, 66, 127);
    grain.copyTo(frame, inside);
}

// Corners in the finder's order: top left, bottom left, bottom right, top right.
Corners Box(int x, int y, int w, int h) { return {{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}}; }

// A trapezoid with level top and bottom, centred on x: the sides meet above
// the top, and the paint's map has its horizon on the row through that point.
Corners Trapezoid(int x, int top, int topWidth, int bottomWidth, int height)
{
    return {{{x - topWidth / 2, top},
             {x - bottomWidth / 2, top + height},
             {x + bottomWidth / 2, top + height},
             {x + topWidth / 2, top}}};
}

cv::Rect Row(int y, cv::Size size) { return {0, y, size.width, 1}; }
cv::Rect Column(int x, cv::Size size) { return {x, 0, 1, size.height}; }

TieFrame Make(const std::string& name, cv::Size size, const Corners& square, cv::Size replacement, cv::Rect horizon,
              uint64_t seed)
{
    cv::RNG rng(seed);
    TieFrame tie{name, DarkTable(size, rng), square, replacement, horizon};
    DrawField(tie.frame, square, rng);
    return tie;
}

}  // namespace

std::vector<TieFrame> TieFrames()
{
    const cv::Size vga(640, 480), narrow(512, 480);
    return {
        // Patch and paint positions on whole and half pixels: exact in any arithmetic.
        Make("square of side 400, twice the patch", vga, Box(120, 40, 400, 400), {200, 200}, {}, 1),
        // 2 / 384 is no binary fraction: column x lands (x - 100) / 6 pixels
        // in, on a tie every sixth column and row.
        Make("square of side 384, 2 x 2 replacement", vga, Box(100, 50, 384, 384), {2, 2}, {}, 2),
        // Right trapezoids whose patch positions tie in some rotations. The
        // paint's horizon is the column through the point where the slanted
        // side meets the level one: for the first, column 512.
        Make("right trapezoid, corner lowered by 150", vga, {{{44, 139}, {44, 439}, {278, 439}, {278, 289}}}, {2, 2},
             Column(512, vga), 3),
        Make("right trapezoid, corner raised by 90", vga, {{{269, 32}, {269, 122}, {539, 212}, {539, 32}}}, {2, 2},
             {}, 4),
        // The slanted sides of these meet on a whole row.
        Make("trapezoid with its horizon above it", narrow, Trapezoid(256, 320, 64, 128, 128), {2, 2},
             Row(192, narrow), 5),
        // Here the replacement's own horizon lies within a pixel of its
        // edge, so the reach of the paint (the replacement grown by a pixel)
        // is the whole frame.
        Make("trapezoid with its horizon within reach", narrow, Trapezoid(256, 320, 48, 144, 128), {2, 2},
             Row(256, narrow), 6),
    };
}

cv::Mat TieReplacement(cv::Size size)
{
    cv::Mat picture(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 + 97 * x % 200), uchar(60 + 71 * y % 180),
                                                    uchar(20 + (53 * x + 89 * y) % 210));
    return picture;
}

}  // namespace ostrevim::scenes
