/*
 * Draws marker patterns, replacement pictures and printed sheets, and writes the patterns and
 * pictures to files. Patterns 1 to 3 come from fixed glyphs; higher numbers come from a random
 * search with a fixed seed, run once on first use and then kept. The search grows a glyph as a
 * grid of cells, tests it there, and turns it into pixels only to compare it with the shipped
 * glyphs. Both WriteMarkerFiles overloads stop at the first file that fails and return its path,
 * or an empty string when all are written.
 */
#include "marker_art.h"

#include "markers/marker_set.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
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

// Each pair is the top and the bottom colour, in OpenCV's blue, green, red order.
const std::array<std::array<cv::Scalar, 2>, 3> kReplacementColours{{
    {cv::Scalar(30, 40, 200), cv::Scalar(20, 150, 250)},   // red to orange
    {cv::Scalar(40, 160, 20), cv::Scalar(140, 200, 60)},   // green to teal
    {cv::Scalar(170, 40, 40), cv::Scalar(200, 60, 150)},   // blue to purple
}};

void FillVerticalGradient(cv::Mat& picture, const cv::Scalar& top, const cv::Scalar& bottom)
{
    for (int y = 0; y < picture.rows; ++y) {
        // Runs from 0 in the first row to 1 in the last, so the picture needs at least two rows.
        const double t = static_cast<double>(y) / (picture.rows - 1);
        picture.row(y).setTo(top * (1.0 - t) + bottom * t);
    }
}

void DrawUpArrow(cv::Mat& picture, int centreX)
{
    // The tip is at y 10, the head 110 wide at y 70 and the shaft 40 wide down to y 115: fixed
    // pixels that suit the 300 x 300 replacement.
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
    // The black goes first and 8 thicker, so about 4 pixels of it stay visible on either side of
    // the white strokes.
    cv::putText(picture, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0, 0, 0), thickness + 8, cv::LINE_AA);
    cv::putText(picture, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), thickness, cv::LINE_AA);
}

bool WriteImage(const std::string& path, const cv::Mat& picture)
{
    // imwrite throws for some failures, such as an unknown file extension, and returns false for
    // others; callers see false for both. The quality setting matters only for JPEG files.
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
    // Slots count from 1, the table from 0. Only '#' cells are painted; the rest keeps the white
    // the pattern starts with.
    const Glyph& glyph = kGlyphs[slot - 1];
    for (int row = 0; row < kGlyphCells; ++row)
        for (int col = 0; col < kGlyphCells; ++col)
            if (glyph[row][col] == '#')
                pattern(cv::Rect(kGlyphMargin + col * kGlyphCell, kGlyphMargin + row * kGlyphCell, kGlyphCell,
                                 kGlyphCell))
                    .setTo(0);
    return pattern;
}

namespace {

// Five cells of 34 and a margin of 15 on both sides span 200 pixels; change these together so that
// the grid still fits the field.
constexpr int kGridCells = 5, kGridCell = 34, kGridMargin = 15;
using Grid = std::array<bool, kGridCells * kGridCells>;

cv::Mat GridPattern(const Grid& grid)
{
    cv::Mat pattern(kFieldSize, kFieldSize, CV_8UC1, cv::Scalar(255));
    // Cells are numbered row by row: cell 7 is row 1, column 2, so its corner is at x = 15 + 2 *
    // 34 = 83, y = 15 + 34 = 49.
    for (int i = 0; i < kGridCells * kGridCells; ++i)
        if (grid[i])
            pattern(cv::Rect(kGridMargin + i % kGridCells * kGridCell, kGridMargin + i / kGridCells * kGridCell,
                             kGridCell, kGridCell))
                .setTo(0);
    return pattern;
}

// Whether the white cells all reach the grid's edge (nothing shut in).
bool WhiteOpen(const Grid& grid)
{
    Grid seen{};
    std::vector<int> todo;
    for (int i = 0; i < kGridCells * kGridCells; ++i) {
        const int r = i / kGridCells, c = i % kGridCells;
        if (!grid[i] && (r == 0 || c == 0 || r == kGridCells - 1 || c == kGridCells - 1)) {
            seen[i] = true;
            todo.push_back(i);
        }
    }
    // Floods inwards from the white edge cells through side neighbours only, so white that touches
    // at a corner alone counts as shut in. Cells are marked when pushed, so none is queued twice.
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        const int r = i / kGridCells, c = i % kGridCells;
        for (const auto& [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int rr = r + dr, cc = c + dc, j = rr * kGridCells + cc;
            if (rr >= 0 && cc >= 0 && rr < kGridCells && cc < kGridCells && !grid[j] && !seen[j]) {
                seen[j] = true;
                todo.push_back(j);
            }
        }
    }
    for (int i = 0; i < kGridCells * kGridCells; ++i)
        if (!grid[i] && !seen[i])
            return false;
    return true;
}

double Relative(const cv::Mat& seen, const cv::Mat& stored)
{
    // The difference is divided by the norm of stored, so swapping the arguments can change the
    // result.
    return cv::norm(seen, stored, cv::NORM_RELATIVE | cv::NORM_L2);
}

Grid Turned(const Grid& g)  // a quarter turn counter-clockwise
{
    Grid t{};
    // The right column becomes the top row: t's top left cell takes g's top right one.
    for (int r = 0; r < kGridCells; ++r)
        for (int c = 0; c < kGridCells; ++c)
            t[r * kGridCells + c] = g[c * kGridCells + (kGridCells - 1 - r)];
    return t;
}

Grid Mirrored(const Grid& g)
{
    Grid m{};
    for (int r = 0; r < kGridCells; ++r)
        for (int c = 0; c < kGridCells; ++c)
            m[r * kGridCells + c] = g[r * kGridCells + (kGridCells - 1 - c)];
    return m;
}

// The relative L2 distance of the two patterns the grids make, from cells.
double Relative(const Grid& seen, const Grid& stored)
{
    int differ = 0, black = 0;
    for (int i = 0; i < kGridCells * kGridCells; ++i) {
        differ += seen[i] != stored[i];
        black += stored[i];
    }
    const double cell = double(kGridCell) * kGridCell;
    // Every differing cell adds the same squared difference, and only stored's white pixels count
    // below, so the grey level cancels out. With 10 black cells in stored, 4 differing cells give
    // sqrt(4624 / 28440) = 0.40 and 5 give 0.45, just over the limit used for turns.
    return std::sqrt(differ * cell / (double(kFieldSize) * kFieldSize - black * cell));
}

template <typename Pattern>
bool FarEnough(const std::array<Pattern, 4>& turns, const std::array<Pattern, 4>& mirrors,
               const std::array<Pattern, 4>& other)
{
    // Turning both patterns alike leaves their distance unchanged, so four turns against one fixed
    // pattern cover every pairing. Turns are measured both ways because the distance depends on
    // which pattern is the stored one; mirror images pass at the lower 0.35.
    for (int q = 0; q < 4; ++q)
        if (Relative(turns[q], other[0]) < 0.45 || Relative(other[q], turns[0]) < 0.45 ||
            Relative(mirrors[q], other[0]) < 0.35)
            return false;
    return true;
}

template <typename Pattern, typename Turn, typename Mirror>
std::array<std::array<Pattern, 4>, 2> TurnsAndMirrors(const Pattern& p, Turn turn, Mirror mirror)
{
    // out[0] holds the pattern and out[1] its mirror image, each after 0 to 3 quarter turns.
    std::array<std::array<Pattern, 4>, 2> out{};
    out[0][0] = p;
    out[1][0] = mirror(p);
    for (int q = 1; q < 4; ++q) {
        out[0][q] = turn(out[0][q - 1]);
        out[1][q] = turn(out[1][q - 1]);
    }
    return out;
}

// Glyphs grown cell by cell from a random cell (a fixed seed), 30 to 50 % of
// the grid, kept when far enough from all before them (the shipped glyphs
// among them) and from their own turns and mirror images.
const std::vector<cv::Mat>& NumberedPatterns()
{
    static const std::vector<cv::Mat> patterns = [] {
        const auto turnMat = [](const cv::Mat& m) {
            cv::Mat t;
            cv::rotate(m, t, cv::ROTATE_90_COUNTERCLOCKWISE);
            return t;
        };
        const auto mirrorMat = [](const cv::Mat& m) {
            cv::Mat t;
            cv::flip(m, t, 1);
            return t;
        };
        std::vector<cv::Mat> chosen;
        std::vector<std::array<cv::Mat, 4>> shipped;
        for (int slot = 1; slot <= 3; ++slot) {
            chosen.push_back(MakePattern(slot));
            shipped.push_back(TurnsAndMirrors(chosen.back(), turnMat, mirrorMat)[0]);
        }
        std::vector<std::array<Grid, 4>> grids;
        // The seed, the order of the draws and the thresholds together decide patterns 4 and up.
        // Changing one can change those patterns, and markers already printed would no longer
        // match.
        cv::RNG rng(24);
        const int cells = kGridCells * kGridCells;
        // A pattern depends only on those accepted before it, so a higher limit adds patterns
        // without changing the earlier ones. The loop ends only when enough are found; thresholds
        // set too strict would keep it searching.
        while (static_cast<int>(chosen.size()) < kMostNumberedPatterns) {
            // The upper bound is exclusive: for 25 cells this draws 7 to 12 black ones.
            const int size = rng.uniform(cells * 3 / 10, cells / 2 + 1);
            Grid grid{};
            std::vector<int> black{rng.uniform(0, cells)};
            grid[black[0]] = true;
            while (static_cast<int>(black.size()) < size) {
                const int from = black[rng.uniform(0, static_cast<int>(black.size()))];
                const int step = rng.uniform(0, 4);
                // Steps 0 to 3 go down, up, right and left. A step off the grid or onto a black
                // cell is drawn again; with at most 12 of 25 cells black there is always a white
                // neighbour to reach, and the glyph stays in one piece.
                const int r = from / kGridCells + (step == 0) - (step == 1);
                const int c = from % kGridCells + (step == 2) - (step == 3);
                if (r < 0 || c < 0 || r >= kGridCells || c >= kGridCells || grid[r * kGridCells + c])
                    continue;
                grid[r * kGridCells + c] = true;
                black.push_back(r * kGridCells + c);
            }
            if (!WhiteOpen(grid))
                continue;
            const auto [turns, mirrors] = TurnsAndMirrors(grid, Turned, Mirrored);
            bool far = Relative(mirrors[0], grid) >= 0.35;
            // Starts at 1 because turn 0 is the grid itself, at distance 0; the unturned mirror
            // image was tested just above.
            for (int q = 1; q < 4 && far; ++q)
                far = Relative(turns[q], grid) >= 0.45 && Relative(mirrors[q], grid) >= 0.35;
            for (size_t k = 0; k < grids.size() && far; ++k)
                far = FarEnough(turns, mirrors, grids[k]);
            if (!far)
                continue;
            // The shipped glyphs lie on a 4 x 4 grid, so they cannot be compared cell by cell with
            // this 5 x 5 one; that takes pixels, and is left for candidates that passed the cell
            // tests.
            const cv::Mat pattern = GridPattern(grid);
            const auto [patternTurns, patternMirrors] = TurnsAndMirrors(pattern, turnMat, mirrorMat);
            for (size_t k = 0; k < shipped.size() && far; ++k)
                far = FarEnough(patternTurns, patternMirrors, shipped[k]);
            if (!far)
                continue;
            grids.push_back(turns);
            chosen.push_back(pattern);
        }
        return chosen;
    }();
    return patterns;
}

}  // namespace

cv::Mat MakeNumberedPattern(int n)
{
    CV_Assert(n >= 1 && n <= kMostNumberedPatterns);
    // Numbers up to 3 skip the search. The clone keeps a caller who draws on the result from
    // altering the kept pattern, as cv::Mat copies share pixels.
    return n <= 3 ? MakePattern(n) : NumberedPatterns()[n - 1].clone();
}

cv::Mat MakeReplacement(int slot)
{
    CV_Assert(slot >= 1);
    cv::Mat picture(300, 300, CV_8UC3);
    if (slot <= 3) {
        FillVerticalGradient(picture, kReplacementColours[slot - 1][0], kReplacementColours[slot - 1][1]);
    } else {
        // A hue of its own per marker, light to dark.
        cv::Mat hsv(1, 2, CV_8UC3, cv::Scalar(slot * 47 % 180, 200, 230));
        // OpenCV's 8-bit hue runs from 0 to 179, hence the 180: slot 4 gets 188 % 180 = 8 and slot
        // 5 gets 55. As 47 and 180 share no factor, a hue comes back only after 180 slots.
        hsv.at<cv::Vec3b>(0, 1) = cv::Vec3b(uchar(slot * 47 % 180), 230, 140);
        cv::Mat bgr;
        cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
        FillVerticalGradient(picture, cv::Scalar(bgr.at<cv::Vec3b>(0, 0)), cv::Scalar(bgr.at<cv::Vec3b>(0, 1)));
    }
    // A disc in the top left corner and a dark band down the left edge: a
    // mirrored paint puts them on the right.
    picture(cv::Rect(0, 76, 44, picture.rows - 76)).setTo(cv::Scalar(40, 30, 30));
    cv::circle(picture, cv::Point(38, 38), 26, cv::Scalar(0, 230, 255), cv::FILLED, cv::LINE_AA);
    cv::circle(picture, cv::Point(38, 38), 26, cv::Scalar(0, 0, 0), 3, cv::LINE_AA);
    // Arrow, word and number read upright only when the picture is unturned, so a paint in a wrong
    // quarter turn shows.
    DrawUpArrow(picture, picture.cols / 2);
    DrawOutlinedText(picture, "ARRIBA", picture.cols / 2, 152, 1.2, 3);
    DrawOutlinedText(picture, std::to_string(slot), picture.cols / 2, 282, 4.6, 14);
    return picture;
}

cv::Mat PrintedMarker(const cv::Mat& pattern, const PrintLayout& layout)
{
    CV_Assert(pattern.type() == CV_8UC1 && !pattern.empty());
    cv::Mat sheet(layout.SheetSize(), layout.SheetSize(), CV_8UC3, cv::Scalar(255, 255, 255));
    // The black square goes down first and the field over its middle; what stays uncovered is the
    // border.
    sheet(cv::Rect(layout.margin, layout.margin, layout.MarkerSize(), layout.MarkerSize())).setTo(cv::Scalar(0, 0, 0));
    cv::Mat field;
    // Nearest neighbour adds no grey levels between black and white at the cell edges.
    cv::resize(pattern, field, cv::Size(layout.field, layout.field), 0, 0, cv::INTER_NEAREST);
    // The target is a view into the sheet. It already has the size and type cvtColor needs, so the
    // pixels land in the sheet and not in newly allocated memory.
    cv::cvtColor(field, sheet(cv::Rect(layout.FieldOrigin(), layout.FieldOrigin(), layout.field, layout.field)),
                 cv::COLOR_GRAY2BGR);
    return sheet;
}

std::string WriteMarkerFiles(const std::string& dir, int n)
{
    if (const std::string failed = WriteMarkerFiles(dir); !failed.empty())
        return failed;
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    // With n at or below kShippedSlotCount nothing is added to the shipped files. Keep n within
    // kMostNumberedPatterns: beyond it MakeNumberedPattern throws, outside WriteImage's catch.
    for (int slot = kShippedSlotCount + 1; slot <= n; ++slot) {
        const std::string pattern = prefix + PatternFile(slot);
        if (!WriteImage(pattern, MakeNumberedPattern(slot)))
            return pattern;
        const std::string replacement = prefix + "virtual" + std::to_string(slot) + ".png";
        if (!WriteImage(replacement, MakeReplacement(slot)))
            return replacement;
    }
    return {};
}

std::string WriteMarkerFiles(const std::string& dir)
{
    // An empty dir stays empty and means the current directory; adding a slash to it would point
    // at the root. "out" and "out/" both give "out/".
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
