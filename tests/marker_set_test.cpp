// The shipped marker set: loadable, far apart in every quarter turn, and
// remade exactly by make_markers.
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "scenes/marker_art.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>

namespace ostrevim {
namespace {

const std::string kShippedDir = OSTREVIM_MARKER_DIR;

// The pattern turned counter-clockwise by quarter quarter turns (numpy's rot90).
cv::Mat Turned(const cv::Mat& pattern, int quarter)
{
    cv::Mat out = pattern.clone();
    for (int i = 0; i < quarter; ++i)
        cv::rotate(out, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    return out;
}

double Distance(const cv::Mat& seen, const cv::Mat& stored)
{
    return cv::norm(seen, stored, cv::NORM_RELATIVE | cv::NORM_L2);
}

class ShippedMarkers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(kShippedDir); }
    const cv::Mat& Pattern(int slot) const { return Markers().slots[slot - 1].pattern; }
};

TEST_F(ShippedMarkers, LoadWithoutProblems)
{
    EXPECT_EQ(DescribeLoadProblems(Markers()), "");
    EXPECT_EQ(DescribeLookAlikes(Markers()), "");
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        const cv::Mat& pattern = Pattern(slot);
        ASSERT_EQ(pattern.type(), CV_8UC1);
        ASSERT_EQ(pattern.size(), cv::Size(kPatternSize, kPatternSize));
        EXPECT_EQ(cv::countNonZero(pattern == 0) + cv::countNonZero(pattern == 255), pattern.total()) << "not pure 0/255";
        // The glyph must leave the field's edge white, or the field's outline
        // would run into the glyph and no longer be a square.
        cv::Mat inner = cv::Mat::zeros(pattern.size(), CV_8UC1);
        inner(cv::Rect(1, 1, pattern.cols - 2, pattern.rows - 2)).setTo(255);
        EXPECT_EQ(cv::countNonZero((pattern == 0) & ~inner), 0) << "glyph touches the edge";
        EXPECT_EQ(Markers().slots[slot - 1].replacement.type(), CV_8UC3);
    }
}

// Every pattern against every other in each quarter turn and against its own
// three other turns: far beyond the match limit, so a clean view names one
// slot in one rotation only.
TEST_F(ShippedMarkers, PatternsFarApartInEveryQuarterTurn)
{
    double nearest = 10.0;
    for (int stored = 1; stored <= kShippedSlotCount; ++stored) {
        for (int seen = 1; seen <= kShippedSlotCount; ++seen) {
            for (int quarter = 0; quarter < 4; ++quarter) {
                if (seen == stored && quarter == 0)
                    continue;
                const double d = Distance(Turned(Pattern(seen), quarter), Pattern(stored));
                EXPECT_GE(d, 0.6) << "pattern " << seen << " turned " << quarter << " vs stored " << stored;
                nearest = std::min(nearest, d);
            }
        }
    }
    RecordProperty("nearest", std::to_string(nearest));
    std::cout << "nearest distance between distinct views: " << nearest << "\n";
}

// A mirrored patch comes from a hole boundary; it must not pass for a marker.
TEST_F(ShippedMarkers, MirrorImagesStayApart)
{
    for (int stored = 1; stored <= kShippedSlotCount; ++stored)
        for (int seen = 1; seen <= kShippedSlotCount; ++seen)
            for (int quarter = 0; quarter < 4; ++quarter) {
                cv::Mat mirrored;
                cv::flip(Pattern(seen), mirrored, 1);
                EXPECT_GE(Distance(Turned(mirrored, quarter), Pattern(stored)), 0.5)
                    << "mirrored " << seen << " turned " << quarter << " vs stored " << stored;
            }
}

TEST_F(ShippedMarkers, EachPatternNamesItsOwnSlot)
{
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        double distance = -1.0;
        EXPECT_EQ(MatchPattern(Pattern(slot).clone(), kMatchLimit, &distance), slot);
        EXPECT_EQ(distance, 0.0);
    }
}

// make_markers writes what is committed, so the set can always be remade.
TEST(MarkerFiles, GeneratorRemakesTheShippedSet)
{
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "ostrevim_make_markers";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(scenes::WriteMarkerFiles(dir.string()), "");

    for (int i = 0; i < kShippedSlotCount; ++i) {
        for (const char* file : {kPatternFiles[i], kReplacementFiles[i]}) {
            SCOPED_TRACE(file);
            const cv::Mat shipped = cv::imread(kShippedDir + "/" + file, cv::IMREAD_UNCHANGED);
            const cv::Mat made = cv::imread((dir / file).string(), cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(shipped.empty());
            ASSERT_EQ(made.size(), shipped.size());
            ASSERT_EQ(made.type(), shipped.type());
            // JPEG output may vary with the encoder build; compare it loosely.
            const bool lossy = std::string(file).find(".jpg") != std::string::npos;
            const double mean = cv::norm(made, shipped, cv::NORM_L1) / static_cast<double>(made.total() * made.channels());
            EXPECT_LE(mean, lossy ? 2.0 : 0.0);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(MarkerFiles, UnwritableDirectoryIsReported)
{
    EXPECT_NE(scenes::WriteMarkerFiles("/nonexistent/ostrevim/markers"), "");
}

}  // namespace
}  // namespace ostrevim
