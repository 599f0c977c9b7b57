#include "pattern_extraction.h"

#include "frame_driver.h"
#include "frame_source.h"
#include "marker_matcher.h"
#include "marker_set.h"
#include "square_rotation.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>

namespace ostrevim {
namespace {

constexpr int kLabelHeight = 28;
constexpr int kSheetColumns = 4;
constexpr int kGap = 8;

std::string PatchLabel(size_t n, const cv::Mat& patch)
{
    double distance = 0.0;
    const int slot = MatchPattern(patch, kMatchLimit, &distance);
    char text[64];
    if (slot != 0)
        std::snprintf(text, sizeof text, "%zu = slot %d (%.2f)", n, slot, distance);
    else
        std::snprintf(text, sizeof text, "%zu", n);
    return text;
}

bool WriteOrReport(const std::string& path, const cv::Mat& picture, const std::string& input, std::ostream& err)
{
    if (RefusesToOverwrite(path, input, err))
        return false;
    bool ok = false;
    try {
        ok = cv::imwrite(path, picture);
    } catch (const cv::Exception&) {
    }
    if (!ok)
        err << path << ": cannot be written\n";
    return ok;
}

}  // namespace

std::vector<cv::Mat> SquarePatches(const cv::Mat& upright, const SquareList& squares)
{
    std::vector<cv::Mat> patches;
    for (size_t n = 0; n < squares.size() / 4; ++n) {
        cv::Mat patch = RectifySquare(upright, SquareAt(squares, n), 0);
        StretchPatch(patch);
        patches.push_back(patch);
    }
    return patches;
}

cv::Mat ContactSheet(const std::vector<cv::Mat>& patches)
{
    const int count = static_cast<int>(patches.size());
    const int columns = std::max(1, std::min(count, kSheetColumns));
    const int rows = std::max(1, (count + columns - 1) / columns);
    const int cellW = kPatternSize + kGap, cellH = kPatternSize + kLabelHeight + kGap;
    cv::Mat sheet(rows * cellH + kGap, columns * cellW + kGap, CV_8UC3, cv::Scalar(128, 128, 128));
    for (int i = 0; i < count; ++i) {
        const cv::Point origin(kGap + (i % columns) * cellW, kGap + (i / columns) * cellH);
        cv::Mat cell = sheet(cv::Rect(origin, cv::Size(kPatternSize, kPatternSize)));
        cv::cvtColor(patches[i], cell, cv::COLOR_GRAY2BGR);
        cv::putText(sheet, PatchLabel(i, patches[i]), origin + cv::Point(2, kPatternSize + 21),
                    cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(0, 0, 0), 2, cv::LINE_AA);
    }
    return sheet;
}

cv::Mat SquaresOverview(const cv::Mat& upright, const SquareList& squares)
{
    cv::Mat overview = upright.clone();
    for (size_t n = 0; n < squares.size() / 4; ++n) {
        const Square square = SquareAt(squares, n);
        const std::vector<cv::Point> outline(square.begin(), square.end());
        const cv::Scalar colour = n % 2 ? cv::Scalar(255, 0, 255) : cv::Scalar(0, 160, 255);
        cv::polylines(overview, outline, true, colour, 2, cv::LINE_AA);
        cv::circle(overview, square[0], 4, colour, cv::FILLED);
        cv::putText(overview, std::to_string(n), square[0] + cv::Point(6, -6), cv::FONT_HERSHEY_SIMPLEX, 0.7,
                    colour, 2, cv::LINE_AA);
    }
    return overview;
}

int ExtractPatterns(const BatchArgs& args, BatchStreams& streams)
{
    std::ostream& err = streams.err;
    LoadMarkersReporting(args.markersDir, err);

    FrameSource source;
    std::string problem;
    cv::Mat frame;
    if (!OpenFrameSource(args.input, source, &problem) || !ReadFrame(source, frame, &problem)) {
        err << args.input << ": " << (problem.empty() ? "no frame could be read" : problem) << "\n";
        return kExitFailure;
    }
    const FrameOutcome outcome = ComposeFrame(frame);
    if (outcome.squares.empty()) {
        err << args.input << ": no square found in the first frame\n";
        return kExitFailure;
    }

    std::error_code ec;
    std::filesystem::create_directories(args.patternsDir, ec);
    const std::filesystem::path dir(args.patternsDir);
    const std::vector<cv::Mat> patches = SquarePatches(outcome.upright, outcome.squares);
    for (size_t n = 0; n < patches.size(); ++n)
        if (!WriteOrReport((dir / ("square_" + std::to_string(n) + ".png")).string(), patches[n], args.input, err))
            return kExitFailure;
    if (!WriteOrReport((dir / "contact_sheet.png").string(), ContactSheet(patches), args.input, err) ||
        !WriteOrReport((dir / "squares.png").string(), SquaresOverview(outcome.upright, outcome.squares), args.input,
                       err))
        return kExitFailure;

    streams.out << patches.size() << " squares: " << (dir / "square_0.png").string() << " .. square_"
                << patches.size() - 1 << ".png, contact_sheet.png, squares.png\n";
    return kExitOk;
}

}  // namespace ostrevim
