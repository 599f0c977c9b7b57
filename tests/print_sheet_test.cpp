// The print sheet and the patterns extracted from a photographed marker.
#include "batch_test_support.h"
#include "demo_video.h"
#include "frame_driver.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "pattern_extraction.h"
#include "print_sheet.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

using SheetAndPatterns = TempFolderTest;

std::set<int> SlotsFound(const cv::Mat& picture)
{
    std::set<int> slots;
    for (const SquareMatch& m : ComposeFrame(picture).matches)
        slots.insert(m.slot);
    return slots;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page as Poppler renders it, grey, at dpi; aliased, every pixel is
// either inside a shape or not.
cv::Mat RenderPdf(const std::string& pdf, int dpi, bool antialiased = true)
{
    const std::string out = pdf + "-" + std::to_string(dpi);
    const std::string command = "pdftoppm -gray -singlefile -r " + std::to_string(dpi) +
                                (antialiased ? "" : " -aa no -aaVector no") + " '" + pdf + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return cv::imread(out + ".pgm", cv::IMREAD_GRAYSCALE);
}

// The page's text as Poppler extracts it.
std::string PdfText(const std::string& pdf)
{
    const std::string command = "pdftotext '" + pdf + "' '" + pdf + ".txt'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Contents(pdf + ".txt");
}

// A PNG's pHYs chunk: dots per metre across, down, and whether the unit is the metre.
std::array<unsigned, 3> PngPhysical(const std::string& png)
{
    const size_t at = png.find("pHYs");
    if (at == std::string::npos || at + 13 > png.size())
        return {0, 0, 0};
    const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(png[at + 4 + i])); };
    const auto word = [&](size_t i) { return byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3); };
    return {word(0), word(4), byte(8)};
}

// Seen as a camera would see the whole page.
std::set<int> SlotsOnPage(const cv::Mat& page, double scale)
{
    cv::Mat photo;
    cv::resize(page, photo, cv::Size(), scale, scale, cv::INTER_AREA);
    if (photo.channels() == 1)
        cv::cvtColor(photo, photo, cv::COLOR_GRAY2BGR);
    return SlotsFound(photo);
}

}  // namespace

TEST_F(SheetAndPatterns, PngSheetIsA4At300DpiRecordedAndEveryMarkerOnItIsRecognised)
{
    const CommandResult r = RunTool({"--print-sheet", Path("new/folder/sheet.png"), "--markers", OSTREVIM_MARKER_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wrote " + Path("new/folder/sheet.png")), std::string::npos) << r.out;
    const cv::Mat sheet = cv::imread(Path("new/folder/sheet.png"), cv::IMREAD_COLOR);
    ASSERT_EQ(sheet.size(), cv::Size(2480, 3508));
    // 300 dots per inch is 11811 per metre: a viewer prints the page at size.
    EXPECT_EQ(PngPhysical(Contents(Path("new/folder/sheet.png"))), (std::array<unsigned, 3>{11811, 11811, 1}));
    EXPECT_EQ(SlotsOnPage(sheet, 0.25), (std::set<int>{1, 2, 3}));
}

TEST_F(SheetAndPatterns, PdfSheetIsDrawnAsVectorsAndMatchesThePng)
{
    ASSERT_EQ(RunCaptured({"--print-sheet", Path("sheet.pdf"), "--markers", OSTREVIM_MARKER_DIR}), 0) << err_;
    ASSERT_EQ(RunCaptured({"--print-sheet", Path("sheet.png"), "--markers", OSTREVIM_MARKER_DIR}), 0) << err_;
    const std::string pdf = Contents(Path("sheet.pdf"));
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 595"), std::string::npos);
    EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos) << "the page holds a picture";
    EXPECT_NE(pdf.find("/FontFile2"), std::string::npos) << "the text is not embedded as a font";

    EXPECT_EQ(SlotsOnPage(RenderPdf(Path("sheet.pdf"), 75), 1.0), (std::set<int>{1, 2, 3}));
    // Rendered without smoothing at the PNG's resolution, the markers are
    // pure black and white (a compressed picture would blur their edges
    // into greys) and lie where the PNG has them.
    const cv::Mat page = RenderPdf(Path("sheet.pdf"), 300, false);
    const cv::Mat png = cv::imread(Path("sheet.png"), cv::IMREAD_GRAYSCALE);
    ASSERT_GE(page.rows, 3500);
    ASSERT_GE(page.cols, 2475);
    const cv::Rect markers(230, 330, 945, 3050);  // the three printed markers, left of their labels
    cv::Mat greys;
    cv::inRange(page(markers), cv::Scalar(1), cv::Scalar(254), greys);
    EXPECT_EQ(cv::countNonZero(greys), 0);
    cv::Mat differ;
    cv::absdiff(page(markers), png(markers), differ);
    // Both rasterisers may round an edge to the neighbouring pixel; nothing more.
    cv::erode(differ > 128, differ, cv::Mat::ones(3, 3, CV_8U));
    EXPECT_EQ(cv::countNonZero(differ), 0);
}

TEST_F(SheetAndPatterns, SheetLeavesOutASlotWithoutPatternAndWritingFailsCleanly)
{
    fs::create_directories(Path("m"));
    for (const char* file : {"pat1.png", "pat3.png"})
        fs::copy_file(fs::path(OSTREVIM_MARKER_DIR) / file, Path("m/") + file);
    const CommandResult r = RunTool({"--print-sheet", Path("sheet.png"), "--markers", Path("m")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("pat2.png: cannot be opened"), std::string::npos);
    EXPECT_NE(r.out.find("2 of 3 markers"), std::string::npos) << r.out;
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    EXPECT_EQ(SlotsOnPage(cv::imread(Path("sheet.png"), cv::IMREAD_COLOR), 0.25), (std::set<int>{1, 3}));

    std::ofstream(Path("plain")) << "a file where a folder would have to be";
    for (const char* name : {"plain/sheet.pdf", "plain/sheet.png"}) {
        EXPECT_EQ(RunCaptured({"--print-sheet", Path(name), "--markers", OSTREVIM_MARKER_DIR}), 1);
        EXPECT_NE(err_.find(Path(name) + ": cannot create the folder " + Path("plain") + ": Not a directory"),
                  std::string::npos)
            << err_;
    }
}

// The sheet shipped beside the patterns must show those patterns: a pattern
// redrawn without its sheet would print markers that are never recognised.
TEST_F(SheetAndPatterns, ShippedSheetsShowTheShippedPatterns)
{
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    const std::string dir = OSTREVIM_MARKER_DIR;
    EXPECT_EQ(SlotsOnPage(cv::imread(dir + "/print_sheet.png", cv::IMREAD_COLOR), 0.25), (std::set<int>{1, 2, 3}));
    fs::copy_file(dir + "/print_sheet.pdf", Path("shipped.pdf"));
    EXPECT_EQ(SlotsOnPage(RenderPdf(Path("shipped.pdf"), 75), 1.0), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Contents(Path("shipped.pdf")).find("/Subtype /Image"), std::string::npos);
}

// The sheet speaks the window's language; the shipped one is what the tool
// draws now, and the README gives its cutting distance.
TEST_F(SheetAndPatterns, SheetTextsAreSpanishAndTheReadmeGivesItsCutDistance)
{
    ASSERT_EQ(RunCaptured({"--print-sheet", Path("sheet.pdf"), "--markers", OSTREVIM_MARKER_DIR}), 0) << err_;
    const std::string text = PdfText(Path("sheet.pdf"));
    for (const char* line : {"Marcadores de Ostrevim\n",
                             "Imprima al 100 % (sin ajustar a la página). Borde negro de 60 x 60 mm.\n",
                             "Campo de 46 mm, borde de 7 mm, margen blanco hasta el corte de 9 mm.\n",
                             "Marcador 1\npat1.png\ncorte por la línea discontinua\n",
                             "Marcador 2\npat2.png\ncorte por la línea discontinua\n",
                             "Marcador 3\npat3.png\ncorte por la línea discontinua\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nnot in:\n" << text;
    fs::copy_file(std::string(OSTREVIM_MARKER_DIR) + "/print_sheet.pdf", Path("shipped.pdf"));
    EXPECT_EQ(PdfText(Path("shipped.pdf")), text);

    std::smatch onSheet, inReadme;
    const std::string readme = Contents(OSTREVIM_README);
    ASSERT_TRUE(std::regex_search(text, onSheet, std::regex("hasta el corte de ([0-9]+) mm")));
    ASSERT_TRUE(std::regex_search(readme, inReadme, std::regex("dashed cutting line ([0-9]+) mm outside")));
    EXPECT_EQ(inReadme[1], onSheet[1]);
}

TEST_F(SheetAndPatterns, ExtractedPatchOfAShownMarkerMatchesItsPattern)
{
    cv::imwrite(Path("photo.png"), RenderDemoFrame(0).picture);
    ASSERT_EQ(RunCaptured({"--extract-patterns", Path("mine"), "--markers", OSTREVIM_MARKER_DIR, Path("photo.png")}), 0)
        << err_;
    EXPECT_EQ(err_, "");  // a full marker set: nothing to say
    EXPECT_TRUE(fs::exists(Path("mine/contact_sheet.png")));
    EXPECT_TRUE(fs::exists(Path("mine/squares.png")));

    // Each shipped marker is among the patches, in some quarter turn.
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    std::set<int> slots;
    for (int n = 0; fs::exists(Path("mine/square_" + std::to_string(n) + ".png")); ++n) {
        cv::Mat patch = cv::imread(Path("mine/square_" + std::to_string(n) + ".png"), cv::IMREAD_GRAYSCALE);
        ASSERT_EQ(patch.size(), cv::Size(kPatternSize, kPatternSize));
        for (int turn = 0; turn < 4; ++turn) {
            if (const int slot = MatchPattern(patch, kMatchLimit))
                slots.insert(slot);
            cv::rotate(patch, patch, cv::ROTATE_90_CLOCKWISE);
        }
    }
    EXPECT_EQ(slots, (std::set<int>{1, 2, 3}));

    // A picture of nothing square is reported, not silently accepted.
    cv::imwrite(Path("blank.png"), cv::Mat(120, 160, CV_8UC3, cv::Scalar(30, 30, 30)));
    EXPECT_EQ(RunCaptured({"--extract-patterns", Path("none"), "--markers", OSTREVIM_MARKER_DIR, Path("blank.png")}), 1);
    EXPECT_NE(err_.find(Path("blank.png") + ": no square found"), std::string::npos);
}

// Re-extracting into a folder used before leaves no square_N.png of the
// earlier run behind; a folder holding anything else is left alone.
TEST_F(SheetAndPatterns, ExtractionReplacesAnEarlierOneAndRefusesOtherFolders)
{
    cv::imwrite(Path("photo.png"), RenderDemoFrame(0).picture);
    fs::create_directories(Path("mine"));
    for (int n = 0; n < 60; ++n)
        std::ofstream(Path("mine/square_" + std::to_string(n) + ".png")) << "earlier";
    ASSERT_EQ(RunCaptured({"--extract-patterns", Path("mine"), "--markers", OSTREVIM_MARKER_DIR, Path("photo.png")}), 0)
        << err_;
    size_t squares = 0;
    for (const auto& entry : fs::directory_iterator(Path("mine"))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("square_", 0) == 0 && name != "squares.png") {
            ++squares;
            EXPECT_NE(Contents(entry.path().string()), "earlier") << name;
        }
    }
    EXPECT_GT(squares, 0u);
    EXPECT_LT(squares, 60u);

    // Each folder holds one thing that is no file of an earlier extraction.
    fs::create_directories(Path("notes"));
    std::ofstream(Path("notes/notes.txt")) << "mine";
    fs::create_directories(Path("nested/square_1.png"));
    fs::create_directories(Path("lookalike"));
    std::ofstream(Path("lookalike/square_1a.png")) << "mine";
    fs::create_directories(Path("holds input"));
    fs::copy_file(Path("photo.png"), Path("holds input/square_0.png"));
    struct Case {
        std::string folder, input, kept, message;
    };
    const std::vector<Case> cases = {
        {Path("notes"), Path("photo.png"), Path("notes/notes.txt"), ": holds other files (notes.txt)"},
        {Path("nested"), Path("photo.png"), Path("nested/square_1.png"), ": holds other files (square_1.png)"},
        {Path("lookalike"), Path("photo.png"), Path("lookalike/square_1a.png"), ": holds other files (square_1a.png)"},
        {Path("holds input"), Path("holds input/square_0.png"), Path("holds input/square_0.png"),
         ": holds the input itself"},
    };
    for (const Case& c : cases) {
        const std::string before = Contents(c.input);
        EXPECT_EQ(RunCaptured({"--extract-patterns", c.folder, "--markers", OSTREVIM_MARKER_DIR, c.input}), 1)
            << c.folder;
        EXPECT_NE(err_.find(c.folder + c.message), std::string::npos) << err_;
        EXPECT_TRUE(fs::exists(c.kept)) << c.kept;
        EXPECT_EQ(Contents(c.input), before);
        EXPECT_FALSE(fs::exists(c.folder + "/contact_sheet.png"));
    }
}

// --frame picks the frame of a video: here the first is empty and the
// second shows the markers.
TEST_F(SheetAndPatterns, FrameOptionPicksTheFrameOfAVideo)
{
    std::vector<cv::Mat> frames = {cv::Mat(240, 320, CV_8UC3, cv::Scalar(30, 30, 30)), cv::Mat()};
    cv::resize(RenderDemoFrame(0).picture, frames[1], cv::Size(320, 240), 0, 0, cv::INTER_AREA);
    {
        cv::VideoWriter writer(Path("two.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, cv::Size(320, 240));
        for (const cv::Mat& frame : frames)
            writer.write(frame);
    }
    EXPECT_EQ(RunCaptured({"--extract-patterns", Path("f0"), "--markers", OSTREVIM_MARKER_DIR, Path("two.avi")}), 1);
    EXPECT_NE(err_.find("no square found in frame 0"), std::string::npos) << err_;
    const CommandResult second =
        RunTool({"--extract-patterns", Path("f1"), "--frame", "1", "--markers", OSTREVIM_MARKER_DIR, Path("two.avi")});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("squares of frame 1"), std::string::npos) << second.out;
    EXPECT_EQ(RunCaptured({"--extract-patterns", Path("f2"), "--frame", "2", "--markers", OSTREVIM_MARKER_DIR,
                           Path("two.avi")}),
              1);
    EXPECT_NE(err_.find(Path("two.avi") + ": has only 2 frames"), std::string::npos) << err_;
}

// Markers only label the contact sheet: without them the extraction goes on
// and says so once, instead of naming six missing files.
TEST_F(SheetAndPatterns, ExtractionWithoutMarkersSaysOnceThatLabelsAreOff)
{
    cv::imwrite(Path("photo.png"), RenderDemoFrame(0).picture);
    fs::create_directories(Path("none"));
    ASSERT_EQ(RunCaptured({"--extract-patterns", Path("out"), "--markers", Path("none"), Path("photo.png")}), 0) << err_;
    EXPECT_EQ(err_, "no usable marker pattern in " + Path("none") + " (--markers): the contact sheet has no slot labels\n");

    fs::copy_file(fs::path(OSTREVIM_MARKER_DIR) / "pat2.png", Path("none/pat2.png"));
    ASSERT_EQ(RunCaptured({"--extract-patterns", Path("out"), "--markers", Path("none"), Path("photo.png")}), 0) << err_;
    EXPECT_EQ(err_, "no usable pattern for slot 1, 3 in " + Path("none") + " (--markers): the contact sheet never labels it\n");

    EXPECT_EQ(RunCaptured({"--extract-patterns", Path("out"), "--markers", Path("nonexistent"), Path("photo.png")}), 1);
    EXPECT_NE(err_.find("no such marker folder"), std::string::npos);
}

// Each patch on the contact sheet is framed in the colour its square is
// outlined in on the overview, and a legend below the patches says so.
TEST_F(SheetAndPatterns, ContactSheetFramesEachPatchInItsOutlineColourAndExplainsThem)
{
    std::vector<cv::Mat> patches(5, cv::Mat(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255)));
    const cv::Mat sheet = ContactSheet(patches, PatchLabels(patches.size(), {}));
    const cv::Scalar background(128, 128, 128);
    for (size_t n = 0; n < patches.size(); ++n) {
        const int column = static_cast<int>(n % 4), row = static_cast<int>(n / 4);
        const cv::Point corner(8 + column * (kPatternSize + 8), 8 + row * (kPatternSize + 28 + 8));
        const cv::Vec3b frame = sheet.at<cv::Vec3b>(corner + cv::Point(1, kPatternSize / 2));
        const cv::Scalar colour = OutlineColour(n);
        EXPECT_EQ(frame, cv::Vec3b(colour[0], colour[1], colour[2])) << "patch " << n;
    }
    EXPECT_NE(OutlineColour(0), OutlineColour(1));
    // Below the two rows of cells: lines of dark legend text on the grey.
    const int legendTop = 8 + 2 * (kPatternSize + 28 + 8);
    ASSERT_GT(sheet.rows, legendTop + 60);
    cv::Mat legend;
    cv::inRange(sheet(cv::Rect(0, legendTop, sheet.cols, sheet.rows - legendTop)), cv::Scalar(0, 0, 0),
                cv::Scalar(60, 60, 60), legend);
    EXPECT_GT(cv::countNonZero(legend), 2000);
}

// A marker seen turned is labelled with the rotation it matched in, as the
// detections name it, though its unturned patch (the one shown) matches
// nothing: frame 41 of the demo video has such markers.
TEST_F(SheetAndPatterns, ContactSheetLabelsTurnedMarkersWithTheirRotation)
{
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    const FrameOutcome outcome = ComposeFrame(RenderDemoFrame(41).picture);
    const size_t count = outcome.squares.size() / 4;
    const std::vector<std::string> labels = PatchLabels(count, outcome.matches);
    ASSERT_EQ(labels.size(), count);
    const std::vector<cv::Mat> patches = SquarePatches(outcome.upright, outcome.squares);
    int turned = 0;
    for (const SquareMatch& m : outcome.matches) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%d = slot %d r%d (%.2f)", m.square, m.slot, m.rotation, m.distance);
        EXPECT_EQ(labels[m.square], expected);
        if (m.rotation != 0) {
            ++turned;
            EXPECT_EQ(MatchPattern(patches[m.square], kMatchLimit), 0) << "square " << m.square;
        }
    }
    EXPECT_GT(turned, 0);
    for (size_t n = 0; n < count; ++n)
        if (std::none_of(outcome.matches.begin(), outcome.matches.end(),
                         [&](const SquareMatch& m) { return m.square == static_cast<int>(n); })) {
            EXPECT_EQ(labels[n], std::to_string(n));
        }
}
