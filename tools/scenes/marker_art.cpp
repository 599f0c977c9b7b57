#include "marker_art.h"

#include "markers/marker_set.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <vector>

namespace ostrevim::scenes {
namespace {

using Glyph = std::array<const char*, kGlyphCells>;

// Found by searching all 4 x 4 grids (each glyph one piece, no white cell
// shut in) for triples at least 0.6 apart in every quarter turn and 0.5 from
// every mirror image, with the least glyph edge per white area: blur and
// resampling err along the edges, so few large blocks stay nearest their own
// pattern when small. Chosen among the best by the recognition report.
const std::array<Glyph, 3> kGlyphs{{
    {".###", "###.", "#...", "...."},
    {"###.", "##..", ".##.", "...."},
    {"#...", "####", "..##", "...."},
}};

const std::array<std::array<cv::Scalar, 2>, 3> kReplacementColours{{
    {cv::Scalar(30, 40, 200), cv::Scalar(20, 150, 250)},   // red to orange
    {cv::Scalar(40, 160, 20), cv::Scalar(140, 200, 60)},   // green to teal
    {cv::Scalar(170, 40, 40), cv::Scalar(200, 60, 150)},   // blue to purple
}};

void FillVerticalGradient(cv::Mat& picture, const cv::Scalar& top, const cv::Scalar& bottom)
{
    for (int y = 0; y < picture.rows; ++y) {
        const double t = static_cast<double>(y) / (picture.rows - 1);
        picture.row(y).setTo(top * (1.0 - t) + bottom * t);
    }
}

void DrawUpArrow(cv::Mat& picture, int centreX)
{
    const std::vector<cv::Point> arrow{{centreX, 10},       {centreX + 55, 70}, {centreX + 20, 70}, {centreX + 20, 115},
                                       {centreX - 20, 115}, {centreX - 20, 70}, {centreX - 55, 70}};
    cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{arrow}, cv::Scalar(255, 255, 255), cv::LINE_AA);
    cv::polylines(picture, arrow, true, cv::Scalar(0, 0, 0), 3, cv::LINE_AA);
}

// White text with a black outline, centred on centreX.
void DrawOutlinedText(cv::Mat& picture, const std::string& text, int centreX, int baseline, double scale, int thickness)
{
    int unused = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &unused);
    const cv::Point origin(centreX - size.width / 2, baseline);
    cv::putText(picture, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0, 0, 0), thickness + 8, cv::LINE_AA);
    cv::putText(picture, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), thickness, cv::LINE_AA);
}

bool WriteImage(const std::string& path, const cv::Mat& picture)
{
    try {
        return cv::imwrite(path, picture, {cv::IMWRITE_JPEG_QUALITY, 95});
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

cv::Mat MakePattern(int slot)
{
    CV_Assert(slot >= 1 && slot <= 3);
    cv::Mat pattern(kFieldSize, kFieldSize, CV_8UC1, cv::Scalar(255));
    const Glyph& glyph = kGlyphs[slot - 1];
    for (int row = 0; row < kGlyphCells; ++row)
        for (int col = 0; col < kGlyphCells; ++col)
            if (glyph[row][col] == '#')
                pattern(cv::Rect(kGlyphMargin + col * kGlyphCell, kGlyphMargin + row * kGlyphCell, kGlyphCell,
                                 kGlyphCell))
                    .setTo(0);
    return pattern;
}

cv::Mat MakeReplacement(int slot)
{
    CV_Assert(slot >= 1 && slot <= 3);
    cv::Mat picture(300, 300, CV_8UC3);
    FillVerticalGradient(picture, kReplacementColours[slot - 1][0], kReplacementColours[slot - 1][1]);
    // A disc in the top left corner and a dark band down the left edge: a
    // mirrored paint puts them on the right.
    picture(cv::Rect(0, 76, 44, picture.rows - 76)).setTo(cv::Scalar(40, 30, 30));
    cv::circle(picture, cv::Point(38, 38), 26, cv::Scalar(0, 230, 255), cv::FILLED, cv::LINE_AA);
    cv::circle(picture, cv::Point(38, 38), 26, cv::Scalar(0, 0, 0), 3, cv::LINE_AA);
    DrawUpArrow(picture, picture.cols / 2);
    DrawOutlinedText(picture, "ARRIBA", picture.cols / 2, 152, 1.2, 3);
    DrawOutlinedText(picture, std::to_string(slot), picture.cols / 2, 282, 4.6, 14);
    return picture;
}

cv::Mat PrintedMarker(const cv::Mat& pattern, const PrintLayout& layout)
{
    CV_Assert(pattern.type() == CV_8UC1 && !pattern.empty());
    cv::Mat sheet(layout.SheetSize(), layout.SheetSize(), CV_8UC3, cv::Scalar(255, 255, 255));
    sheet(cv::Rect(layout.margin, layout.margin, layout.MarkerSize(), layout.MarkerSize())).setTo(cv::Scalar(0, 0, 0));
    cv::Mat field;
    cv::resize(pattern, field, cv::Size(layout.field, layout.field), 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(field, sheet(cv::Rect(layout.FieldOrigin(), layout.FieldOrigin(), layout.field, layout.field)),
                 cv::COLOR_GRAY2BGR);
    return sheet;
}

std::string WriteMarkerFiles(const std::string& dir)
{
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        const std::string pattern = prefix + kPatternFiles[slot - 1];
        if (!WriteImage(pattern, MakePattern(slot)))
            return pattern;
        const std::string replacement = prefix + kReplacementFiles[slot - 1];
        if (!WriteImage(replacement, MakeReplacement(slot)))
            return replacement;
    }
    return {};
}

}  // namespace ostrevim::scenes
