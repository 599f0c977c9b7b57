// The print sheet and the patterns extracted from a photographed marker.
#include "batch_test_support.h"
#include "demo_video.h"
#include "frame_driver.h"
#include "marker_matcher.h"
#include "marker_set.h"
#include "print_sheet.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// The JPEG image inside a one-page PDF of ours.
cv::Mat EmbeddedImage(const std::string& pdf)
{
    const size_t dict = pdf.find("/Subtype /Image");
    const size_t start = pdf.find("stream\n", dict) + 7;
    const size_t end = pdf.find("\nendstream", start);
    const std::vector<uchar> jpeg(pdf.begin() + static_cast<long>(start), pdf.begin() + static_cast<long>(end));
    return cv::imdecode(jpeg, cv::IMREAD_UNCHANGED);
}

}  // namespace

TEST_F(SheetAndPatterns, SheetIsA4At300DpiAndEveryMarkerOnItIsRecognised)
{
    ASSERT_EQ(RunCaptured({"--print-sheet", Path("sheet.png"), "--markers", OSTREVIM_MARKER_DIR}), 0) << err_;
    const cv::Mat sheet = cv::imread(Path("sheet.png"), cv::IMREAD_COLOR);
    ASSERT_EQ(sheet.size(), cv::Size(2480, 3508));
    // Seen as a camera would see the whole page.
    cv::Mat photo;
    cv::resize(sheet, photo, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    EXPECT_EQ(SlotsFound(photo), (std::set<int>{1, 2, 3}));

    ASSERT_EQ(RunCaptured({"--print-sheet", Path("sheet.pdf"), "--markers", OSTREVIM_MARKER_DIR}), 0) << err_;
    std::ifstream in(Path("sheet.pdf"), std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
    const cv::Mat page = EmbeddedImage(pdf);
    ASSERT_EQ(page.size(), cv::Size(2480, 3508));
    cv::Mat grey;
    cv::cvtColor(sheet, grey, cv::COLOR_BGR2GRAY);
    EXPECT_LT(cv::norm(page, grey, cv::NORM_L1) / page.total(), 2.0);  // JPEG, nearly the same page
}

TEST_F(SheetAndPatterns, SheetLeavesOutASlotWithoutPatternAndWritingFailsCleanly)
{
    fs::create_directories(Path("m"));
    for (const char* file : {"pat1.png", "pat3.png"})
        fs::copy_file(fs::path(OSTREVIM_MARKER_DIR) / file, Path("m/") + file);
    ASSERT_EQ(RunCaptured({"--print-sheet", Path("sheet.png"), "--markers", Path("m")}), 0) << err_;
    EXPECT_NE(err_.find("pat2.png: cannot be opened"), std::string::npos);
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    cv::Mat photo;
    cv::resize(cv::imread(Path("sheet.png"), cv::IMREAD_COLOR), photo, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    EXPECT_EQ(SlotsFound(photo), (std::set<int>{1, 3}));

    EXPECT_EQ(RunCaptured({"--print-sheet", Path("no/such/sheet.pdf")}), 1);
    EXPECT_NE(err_.find(Path("no/such/sheet.pdf") + ": cannot be written"), std::string::npos);
}

TEST_F(SheetAndPatterns, ExtractedPatchOfAShownMarkerMatchesItsPattern)
{
    cv::imwrite(Path("photo.png"), RenderDemoFrame(0).picture);
    ASSERT_EQ(RunCaptured({"--extract-patterns", Path("mine"), "--markers", OSTREVIM_MARKER_DIR, Path("photo.png")}), 0)
        << err_;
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
    EXPECT_EQ(RunCaptured({"--extract-patterns", Path("none"), Path("blank.png")}), 1);
    EXPECT_NE(err_.find(Path("blank.png") + ": no square found"), std::string::npos);
}
