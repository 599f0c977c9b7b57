/*
 * Cuts the squares found in one frame into picture files that can serve as marker patterns, with
 * two sheets to tell them apart. ExtractPatterns loads the markers, reads the wanted frame and
 * checks its size; ExtractFromFrame then finds the squares, prepares the folder and writes the
 * files. A square's index in the list ties everything together: the same N stands in the file
 * name, the contact sheet label and the overview. The folder is touched only once squares have
 * been found, so a frame without them leaves an earlier extraction in place.
 */
#include "pattern_extraction.h"

#include "batch_markers.h"
#include "frame_driver.h"
#include "frame_format.h"
#include "frame_source.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "output_paths.h"
#include "progress.h"
#include "square_rotation.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

constexpr int kLabelHeight = 28;
constexpr int kSheetColumns = 4;
constexpr int kGap = 8;
constexpr int kFrameWidth = 4;  // the coloured frame around each patch
constexpr int kLegendLine = 22;

bool AnyPatternLoaded()
{
    for (const MarkerSlot& slot : Markers().slots)
        if (!slot.pattern.empty())
            return true;
    return false;
}

// Five lines when a pattern is loaded, otherwise four. ContactSheet sizes the sheet from this
// count, so lines can be added here without changing the layout, as long as they fit its width.
std::vector<std::string> Legend()
{
    char limit[96];
    std::snprintf(limit, sizeof limit, "\"N = slot S rR (d)\": square N already matches marker S at distance d (< %.2f)",
                  kMatchLimit);
    std::vector<std::string> legend = {
        "N: square N of squares.png, outlined there in the colour of its frame here,",
        "with a dot at its first corner. The two colours alternate only to tell",
        "neighbouring squares apart; they say nothing about the square.",
    };
    if (AnyPatternLoaded()) {
        legend.push_back(limit);
        legend.push_back("in rotation R, as the detections say: R quarter turns from the patch shown.");
    } else {
        legend.push_back("No marker pattern loaded: no slot labels.");
    }
    return legend;
}

bool WriteOrReport(const std::string& path, const cv::Mat& picture, std::ostream& err)
{
    // imwrite reports some failures by returning false and others by throwing; both leave ok false
    // and end in the same message.
    bool ok = false;
    try {
        ok = cv::imwrite(path, picture);
    } catch (const cv::Exception&) {
    }
    if (!ok)
        Failure(err) << WriteFailure(path) << "\n";
    return ok;
}

// The frame numbered frameIndex (from 0) of the input; false after saying why.
bool ReadFrameAt(const std::string& input, long frameIndex, cv::Mat& frame, std::ostream& err)
{
    FrameSource source;
    std::string problem;
    if (!OpenFrameSource(input, source, &problem)) {
        Failure(err) << input << ": " << problem << "\n";
        return false;
    }
    // Frames are read in turn from the start, without seeking. When reading stops, n is the number
    // of frames delivered: asking for frame 10 of a 5-frame input fails at n = 5, and that is the
    // count reported.
    for (long n = 0; n <= frameIndex; ++n) {
        if (ReadFrame(source, frame, &problem))
            continue;
        // A filled problem means a frame failed to decode; an empty one means the input simply
        // ended.
        if (!problem.empty())
            Failure(err) << input << ": " << problem << "\n";
        else if (n == 0)
            Failure(err) << input << ": no frame could be read\n";
        else
            Failure(err) << input << ": has only " << FramesText(n) << " (--frame counts from 0)\n";
        return false;
    }
    return true;
}

// square_N.png, contact_sheet.png or squares.png.
bool IsExtractionFile(const std::string& name)
{
    if (name == "contact_sheet.png" || name == "squares.png")
        return true;
    const std::string head = "square_", tail = ".png";
    // The name must be longer than head and tail together, so at least one character is left for
    // the number: "square_.png" has exactly 7 + 4 characters and is refused.
    if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string number = name.substr(head.size(), name.size() - head.size() - tail.size());
    // Digits alone count, so "square_3.png" is ours and "square_3b.png" is a foreign file that
    // stops the extraction.
    return number.find_first_not_of("0123456789") == std::string::npos;
}

// Makes dir ready: created when missing; the files of an earlier extraction
// removed, so that no stale square_N.png is left among the new ones. A folder
// holding anything else is refused untouched.
bool PrepareExtractionFolder(const fs::path& dir, const std::string& input, std::ostream& err)
{
    std::error_code error;
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir, error)) {
        Failure(err) << dir.string() << ": cannot be made a folder: " << (error ? error.message() : "a file has that name")
            << "\n";
        return false;
    }
    // Files are only collected in this pass. Removal waits until every entry has been accepted,
    // since deleting along the way could leave a refused folder half emptied.
    std::vector<fs::path> earlier;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // Checked before the name, because an input called squares.png would otherwise pass as an
        // earlier result and be deleted.
        if (SameFile(entry.path().string(), input)) {
            Failure(err) << dir.string() << ": holds the input itself; give another folder\n";
            return false;
        }
        // The name is not enough: a folder called "square_1.png" also leads to refusal.
        if (!IsExtractionFile(name) || !entry.is_regular_file()) {
            Failure(err) << dir.string() << ": holds other files (" << name
                << "); give a new folder or one used only for --extract-patterns\n";
            return false;
        }
        earlier.push_back(entry.path());
    }
    // If the folder cannot be opened the loop runs no times, so the error has to be looked at
    // here, before an empty list is taken for an empty folder.
    if (error) {
        Failure(err) << dir.string() << ": cannot be read: " << error.message() << "\n";
        return false;
    }
    for (const fs::path& file : earlier) {
        // remove returns false without an error when the file is already gone, which is as good as
        // removed.
        if (!fs::remove(file, error) && error) {
            Failure(err) << file.string() << ": cannot be removed: " << error.message() << "\n";
            return false;
        }
    }
    return true;
}

// The files of the extraction from one frame. Returns the exit status.
int ExtractFromFrame(const cv::Mat& frame, long frameIndex, const BatchArgs& args, BatchStreams& streams)
{
    std::ostream& err = streams.err;
    const FrameOutcome outcome = ComposeFrame(frame);
    // This must stay ahead of PrepareExtractionFolder, which deletes the earlier files.
    if (outcome.squares.empty()) {
        Failure(err) << args.input << ": no square found in frame " << frameIndex << "\n";
        return kExitFailure;
    }

    const fs::path dir(args.patternsDir);
    if (!PrepareExtractionFolder(dir, args.input, err))
        return kExitFailure;
    // Patches and overview are both taken from outcome.upright, the picture that goes with
    // outcome.squares, rather than from the frame as it was read.
    const std::vector<cv::Mat> patches = SquarePatches(outcome.upright, outcome.squares);
    for (size_t n = 0; n < patches.size(); ++n)
        if (!WriteOrReport((dir / ("square_" + std::to_string(n) + ".png")).string(), patches[n], err))
            return kExitFailure;
    // The first failed write ends the run; files written before it stay in the folder, and the
    // next extraction clears them.
    if (!WriteOrReport((dir / "contact_sheet.png").string(),
                       ContactSheet(patches, PatchLabels(patches.size(), outcome.matches)), err) ||
        !WriteOrReport((dir / "squares.png").string(), SquaresOverview(outcome.upright, outcome.squares), err))
        return kExitFailure;

    streams.out << patches.size() << " squares of frame " << frameIndex << ": " << (dir / "square_0.png").string()
                << " .. square_" << patches.size() - 1 << ".png, contact_sheet.png, squares.png\n";
    return kExitOk;
}

}  // namespace

// In OpenCV's blue, green, red order: odd squares are magenta, even ones orange.
cv::Scalar OutlineColour(size_t n) { return n % 2 ? cv::Scalar(255, 0, 255) : cv::Scalar(0, 160, 255); }

std::vector<cv::Mat> SquarePatches(const cv::Mat& upright, const SquareList& squares)
{
    std::vector<cv::Mat> patches;
    // The list is flat with four points to a square, so 8 points give squares 0 and 1.
    for (size_t n = 0; n < squares.size() / 4; ++n) {
        cv::Mat patch = RectifySquare(upright, SquareAt(squares, n), 0);
        StretchPatch(patch);
        patches.push_back(patch);
    }
    return patches;
}

std::vector<std::string> PatchLabels(size_t count, const std::vector<SquareMatch>& matches)
{
    std::vector<const SquareMatch*> nearest(count, nullptr);
    for (const SquareMatch& match : matches) {
        // A negative square number turns into a huge size_t and is dropped by the n < count test,
        // as is a number past the end.
        const auto n = static_cast<size_t>(match.square);
        if (n < count && (!nearest[n] || match.distance < nearest[n]->distance))
            nearest[n] = &match;
    }
    std::vector<std::string> labels;
    for (size_t n = 0; n < count; ++n) {
        char text[64];
        if (nearest[n])
            std::snprintf(text, sizeof text, "%zu = slot %d r%d (%.2f)", n, nearest[n]->slot, nearest[n]->rotation,
                          nearest[n]->distance);
        else
            std::snprintf(text, sizeof text, "%zu", n);
        labels.push_back(text);
    }
    return labels;
}

cv::Mat ContactSheet(const std::vector<cv::Mat>& patches, const std::vector<std::string>& labels)
{
    const int count = static_cast<int>(patches.size());
    // Rounds up: 5 patches need (5 + 3) / 4 = 2 rows. No patches still give one row.
    const int rows = std::max(1, (count + kSheetColumns - 1) / kSheetColumns);
    // With 200-pixel patches a cell is 208 wide and 236 high, so two rows and a five-line legend
    // make a sheet of 840 by 598.
    const int cellW = kPatternSize + kGap, cellH = kPatternSize + kLabelHeight + kGap;
    const std::vector<std::string> legend = Legend();
    const int legendHeight = static_cast<int>(legend.size()) * kLegendLine + kGap;
    // Always four columns wide, so that the legend fits.
    cv::Mat sheet(rows * cellH + kGap + legendHeight, kSheetColumns * cellW + kGap, CV_8UC3, cv::Scalar(128, 128, 128));
    for (int i = 0; i < count; ++i) {
        // Patch 5 falls in column 1 of row 1, at x = 8 + 208 = 216 and y = 8 + 236 = 244.
        const cv::Point origin(kGap + (i % kSheetColumns) * cellW, kGap + (i / kSheetColumns) * cellH);
        // cell is a view into the sheet. cvtColor writes through it only because size and type
        // already match; a patch of another size would make it allocate a new picture, and the
        // sheet would stay grey there.
        cv::Mat cell = sheet(cv::Rect(origin, cv::Size(kPatternSize, kPatternSize)));
        cv::cvtColor(patches[i], cell, cv::COLOR_GRAY2BGR);
        cv::rectangle(sheet, cv::Rect(origin, cell.size()), OutlineColour(i), kFrameWidth);
        if (static_cast<size_t>(i) >= labels.size())
            continue;
        // Made smaller where a long label would run into the next cell.
        int baseline = 0;
        const double width = cv::getTextSize(labels[i], cv::FONT_HERSHEY_SIMPLEX, 0.6, 2, &baseline).width;
        // A label 245 pixels wide is scaled by 196 / 245 = 0.8 to 0.48, and below 0.5 it is drawn
        // with thin strokes to stay legible.
        const double scale = 0.6 * std::min(1.0, (kPatternSize - 4) / width);
        cv::putText(sheet, labels[i], origin + cv::Point(2, kPatternSize + 21), cv::FONT_HERSHEY_SIMPLEX, scale,
                    cv::Scalar(0, 0, 0), scale < 0.5 ? 1 : 2, cv::LINE_AA);
    }
    for (size_t line = 0; line < legend.size(); ++line)
        cv::putText(sheet, legend[line], cv::Point(kGap, rows * cellH + kGap + static_cast<int>(line + 1) * kLegendLine - 6),
                    cv::FONT_HERSHEY_SIMPLEX, 0.5, cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
    return sheet;
}

cv::Mat SquaresOverview(const cv::Mat& upright, const SquareList& squares)
{
    // Drawing on a copy keeps the caller's picture unmarked.
    cv::Mat overview = upright.clone();
    for (size_t n = 0; n < squares.size() / 4; ++n) {
        const Square square = SquareAt(squares, n);
        const std::vector<cv::Point> outline(square.begin(), square.end());
        const cv::Scalar colour = OutlineColour(n);
        cv::polylines(overview, outline, true, colour, 2, cv::LINE_AA);
        // The dot marks corner 0, which shows how the square is turned; the number sits just up
        // and right of it.
        cv::circle(overview, square[0], 4, colour, cv::FILLED);
        cv::putText(overview, std::to_string(n), square[0] + cv::Point(6, -6), cv::FONT_HERSHEY_SIMPLEX, 0.7,
                    colour, 2, cv::LINE_AA);
    }
    return overview;
}

int ExtractPatterns(const BatchArgs& args, BatchStreams& streams)
{
    std::ostream& err = streams.err;
    MarkerFolder markers;
    if (!LoadBatchMarkers(args.markersDir, MarkerUse::LabelsOnly, err, &markers))
        return kExitFailure;

    // A negative args.frame selects the first frame.
    const long frameIndex = std::max(0L, args.frame);
    cv::Mat frame;
    if (!ReadFrameAt(args.input, frameIndex, frame, err))
        return kExitFailure;
    // Tested before any processing, so an oversized frame never reaches ComposeFrame.
    if (FrameTooLarge(frame)) {
        Failure(err) << args.input << ": " << TooLargeReason(frameIndex, frame) << "\n";
        return kExitFailure;
    }
    // Whatever detection, drawing or the folder listing throws is reported with the frame number
    // and ends as a failure status.
    try {
        return ExtractFromFrame(frame, frameIndex, args, streams);
    } catch (...) {
        Failure(err) << args.input << ": frame " << frameIndex << " cannot be processed: " << CurrentFailure() << "\n";
        return kExitFailure;
    }
}

}  // namespace ostrevim
