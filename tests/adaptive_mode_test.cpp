// The adaptive mode on frames where one fixed threshold loses the marker:
// in a shadow band, in a dim corner, printed small, smeared by motion (also
// small, smeared and dim at once), seen so steeply that its field's corners
// fail the default's angle test. The right slot in the right turn is painted
// there, and nothing else anywhere.
#include "frame_driver.h"
#include "adaptive/local_threshold.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "run_settings.h"
#include "scenes/scene.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <functional>
#include <ostream>

namespace ostrevim {
namespace {

using scenes::MarkerPose;
using scenes::PlacedMarker;

const cv::Size kFrameSize(640, 480);

struct HardScene {
    const char* name;
    int slot;
    MarkerPose pose;
    std::function<void(cv::Mat&)> light;  // what happens to the frame after the marker is drawn
};

std::ostream& operator<<(std::ostream& os, const HardScene& s) { return os << s.name; }

const HardScene kScenes[] = {
    {"shadow_band", 1, {{320, 240}, 110, 20, 15, 0},
     [](cv::Mat& f) { scenes::ShadowBand(f, {320, 240}, 70, 220, 0.45, 20); }},
    {"dim_corner", 2, {{120, 110}, 110, 200, 0, 25},
     [](cv::Mat& f) { scenes::LightGradient(f, 0.35, 1.0, -30); }},
    {"field_30px", 3, {{400, 300}, 39, 290, 10, 20}, [](cv::Mat&) {}},
    {"motion_blur", 2, {{300, 220}, 90, 110, 20, -10}, [](cv::Mat& f) { scenes::MotionBlur(f, 7, 30); }},
    {"steep_tilt", 3, {{320, 240}, 170, 35, 68, 12}, [](cv::Mat&) {}},
    {"small_smeared_in_dim_light", 3, {{200, 150}, 46, 25, 30, -20},
     [](cv::Mat& f) {
         scenes::LightGradient(f, 0.45, 1.0, 0);
         scenes::MotionBlur(f, 8, 70);
     }},
};

class AdaptiveScenes : public ::testing::TestWithParam<HardScene> {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
    void SetUp() override { Settings().adaptive = [] { return true; }; }
    void TearDown() override { ResetSettings(); }
};

// Corner k of the square in rotation r lies on corner k of the field.
bool OnField(const Square& square, int r, const PlacedMarker& placed)
{
    double side = 0.0;
    for (int k = 0; k < 4; ++k)
        side += cv::norm(placed.field[(k + 1) % 4] - placed.field[k]) / 4.0;
    const double tolerance = std::max(4.0, 0.06 * side);
    for (int k = 0; k < 4; ++k)
        if (cv::norm(cv::Point2f(square[(r + k) % 4]) - placed.field[k]) > tolerance)
            return false;
    return true;
}

TEST_P(AdaptiveScenes, PaintsTheRightSlotInTheRightTurnAndNothingElse)
{
    const HardScene& s = GetParam();
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 5);
    scenes::AddClutter(frame, 6, 6);
    const PlacedMarker placed = scenes::PlaceMarker(frame, s.slot, s.pose);
    s.light(frame);
    scenes::Degrade(frame, 0.6, 2.0, 7);

    const FrameOutcome out = ComposeFrame(frame);
    EXPECT_EQ(cv::countNonZero(out.binary != LocalThreshold(out.grey)), 0) << "the binary view shows the mode's own";
    ASSERT_FALSE(out.matches.empty());
    for (const SquareMatch& m : out.matches) {
        EXPECT_EQ(m.slot, s.slot);
        EXPECT_TRUE(OnField(SquareAt(out.squares, m.square), m.rotation, placed))
            << "square " << m.square << " rotation " << m.rotation << " distance " << m.distance;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AdaptiveScenes, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// The threshold is worked out in row bands in parallel: no seam, no edge
// treated differently from one pass over the whole picture, smoothed or not,
// and the grey picture, which the matching reads next, untouched.
TEST(LocalThreshold, BandsGiveTheWholePicturesResult)
{
    for (const cv::Size size : {cv::Size(37, 23), cv::Size(640, 480), cv::Size(641, 719), cv::Size(1280, 720),
                                cv::Size(1919, 1081)}) {
        cv::Mat grey(size, CV_8UC1);
        cv::randu(grey, 0, 256);
        cv::Mat source = grey.clone(), whole;
        if (size.height >= 720)
            cv::GaussianBlur(grey, source, cv::Size(3, 3), 0.0);
        cv::adaptiveThreshold(source, whole, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                              LocalWindow(size), 6.0);
        const cv::Mat before = grey.clone();
        EXPECT_EQ(cv::countNonZero(LocalThreshold(grey) != whole), 0) << size;
        EXPECT_EQ(cv::countNonZero(grey != before), 0) << size << ": the grey picture is left as it was";
    }
}

}  // namespace
}  // namespace ostrevim
