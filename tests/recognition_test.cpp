// Whole frames through ComposeFrame: printed markers seen at various sizes,
// turns and tilts are painted with their own picture, upright and unmirrored;
// frames without markers are left as they are.
#include "frame_driver.h"
#include "markers/marker_set.h"
#include "scenes/scene.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace ostrevim {
namespace {

using scenes::MarkerPose;
using scenes::PlacedMarker;
using scenes::Quad;

const cv::Size kFrameSize(640, 480);
constexpr float kCornerTolerance = 4.0f;  // px: the outline runs on the field's outermost white pixels
constexpr double kPaintTolerance = 25.0;  // mean absolute difference per channel
constexpr double kWrongPaintFactor = 1.5;  // any other turn, mirror or slot is at least this much farther

void LoadShippedSet() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }

// The frame as PasteReplacement would paint the slot's picture on the quad.
cv::Mat ExpectedPaint(const cv::Mat& frame, int slot, const Quad& field)
{
    const cv::Mat& replacement = Markers().slots[slot - 1].replacement;
    const Quad source{cv::Point2f(0, 0), cv::Point2f(0, static_cast<float>(replacement.rows)),
                      cv::Point2f(static_cast<float>(replacement.cols), static_cast<float>(replacement.rows)),
                      cv::Point2f(static_cast<float>(replacement.cols), 0)};
    cv::Mat painted = frame.clone();
    cv::warpPerspective(replacement, painted, cv::getPerspectiveTransform(source.data(), field.data()), frame.size(),
                        cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
    return painted;
}

// Inside the quad, away from its edges where a pixel of outline shift shows.
cv::Mat InteriorMask(cv::Size size, const Quad& quad)
{
    std::vector<cv::Point> poly;
    for (const auto& p : quad)
        poly.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    cv::fillConvexPoly(mask, poly, cv::Scalar(255));
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    return mask;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar mean = cv::mean(diff, mask);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// The quad's corners relabelled: turned by quarter corners, mirrored first
// when asked (the eight ways a picture can be laid on a square).
Quad Relabelled(const Quad& quad, int quarter, bool mirrored)
{
    Quad out;
    for (int k = 0; k < 4; ++k)
        out[k] = quad[(mirrored ? (4 - k) % 4 + quarter : k + quarter) % 4];
    return out;
}

// The field shows the slot's picture as it should lie, and clearly not any
// other slot's picture or this one turned or mirrored.
void ExpectPaintedAs(const FrameOutcome& out, const PlacedMarker& marker)
{
    const cv::Mat mask = InteriorMask(out.result.size(), marker.field);
    const double right = MeanDifference(out.result, ExpectedPaint(out.upright, marker.slot, marker.field), mask);
    EXPECT_LT(right, kPaintTolerance);
    for (int slot = 1; slot <= kShippedSlotCount; ++slot)
        for (int quarter = 0; quarter < 4; ++quarter)
            for (bool mirrored : {false, true}) {
                if (slot == marker.slot && quarter == 0 && !mirrored)
                    continue;
                const Quad wrong = Relabelled(marker.field, quarter, mirrored);
                EXPECT_GT(MeanDifference(out.result, ExpectedPaint(out.upright, slot, wrong), mask),
                          kWrongPaintFactor * right)
                    << "as slot " << slot << " turned " << quarter << (mirrored ? " mirrored" : "");
            }
}

// The matched square's corners, read in the matched rotation, lie on the
// field's corners in pairing order: right slot, right turn, not mirrored.
void ExpectMatchedOn(const FrameOutcome& out, const SquareMatch& match, const PlacedMarker& marker)
{
    EXPECT_EQ(match.slot, marker.slot);
    const Square square = SquareAt(out.squares, match.square);
    for (int k = 0; k < 4; ++k) {
        const cv::Point2f corner(square[(match.rotation + k) % 4]);
        EXPECT_LE(cv::norm(corner - marker.field[k]), kCornerTolerance)
            << "corner " << k << " at " << corner << ", field corner at " << marker.field[k];
    }
}

struct PoseCase {
    const char* name;
    int slot;
    MarkerPose pose;
    double blur;
    double noise;
};

std::ostream& operator<<(std::ostream& os, const PoseCase& c) { return os << c.name; }

class MarkerPoses : public ::testing::TestWithParam<PoseCase> {
protected:
    static void SetUpTestSuite() { LoadShippedSet(); }
};

TEST_P(MarkerPoses, PaintedWithItsOwnPictureUprightAndUnmirrored)
{
    const PoseCase& c = GetParam();
    const std::uint64_t seed = std::hash<std::string>{}(c.name);
    cv::Mat frame = scenes::MakeBackground(kFrameSize, seed);
    scenes::AddClutter(frame, 6, seed + 1);
    const PlacedMarker marker = scenes::PlaceMarker(frame, c.slot, c.pose);
    scenes::Degrade(frame, c.blur, c.noise, seed + 2);

    const FrameOutcome out = ComposeFrame(frame);
    ASSERT_EQ(out.matches.size(), 1u) << "squares found: " << out.squares.size() / 4;
    ExpectMatchedOn(out, out.matches[0], marker);
    RecordProperty("distance", std::to_string(out.matches[0].distance));

    ExpectPaintedAs(out, marker);
    // Outside the marker nothing changes.
    cv::Mat outside = InteriorMask(frame.size(), scenes::BorderCorners(c.pose));
    cv::dilate(outside, outside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    EXPECT_EQ(cv::norm(out.result, out.upright, cv::NORM_INF, ~outside), 0.0);
}

// clang-format off
const PoseCase kPoses[] = {
    // name                          slot  centre        width angle  tiltX tiltY   blur noise
    {"FaceOn200",                      1, {{320, 240}, 200,    0,    0,    0}, 0.0, 0.0},
    {"FaceOn100Blurred",               2, {{300, 220}, 100,    0,    0,    0}, 0.8, 3.0},
    {"Width100TiltedBack40",           1, {{320, 240}, 100,    0,   40,    0}, 0.7, 3.0},
    {"Width100TiltedAside40",          3, {{330, 250}, 100,    0,    0,   40}, 0.7, 3.0},
    {"Width100Turned30Tilted40",       2, {{320, 240}, 100,   30,   40,    0}, 0.7, 3.0},
    {"QuarterTurn",                    3, {{300, 260}, 160,   90,    0,    0}, 0.8, 4.0},
    {"HalfTurn",                       1, {{340, 230}, 160,  180,    0,    0}, 0.8, 4.0},
    {"ThreeQuarterTurn",               2, {{320, 240}, 160,  270,    0,    0}, 0.8, 4.0},
    {"Turned45",                       3, {{320, 240}, 150,   45,    0,    0}, 0.8, 4.0},
    {"Turned135TiltedBoth25",          1, {{280, 250}, 180,  135,   25,   25}, 1.0, 4.0},
    {"Turned250TiltedForward30",       2, {{360, 230}, 140,  250,  -30,    0}, 1.0, 4.0},
    {"Turned315TiltedAside35",         3, {{320, 240}, 220,  315,    0,  -35}, 1.0, 5.0},
    {"Large300Turned10",               2, {{320, 240}, 300,   10,   10,   10}, 1.2, 5.0},
    {"Small80Turned20",                1, {{200, 160},  80,   20,    0,    0}, 0.6, 3.0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, MarkerPoses, ::testing::ValuesIn(kPoses),
                         [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

TEST(Recognition, ThreeMarkersInOneFrameEachGetTheirOwnPicture)
{
    LoadShippedSet();
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 7);
    scenes::AddClutter(frame, 9, 8);
    const std::vector<PlacedMarker> markers{
        scenes::PlaceMarker(frame, 1, {{130, 150}, 150, 15, 20, 0}),
        scenes::PlaceMarker(frame, 2, {{460, 140}, 140, 200, 0, 30}),
        scenes::PlaceMarker(frame, 3, {{330, 360}, 130, 280, -25, 10}),
    };
    scenes::Degrade(frame, 0.8, 4.0, 9);

    const FrameOutcome out = ComposeFrame(frame);
    ASSERT_EQ(out.matches.size(), markers.size());
    for (const PlacedMarker& marker : markers) {
        SCOPED_TRACE(marker.slot);
        const auto match = std::find_if(out.matches.begin(), out.matches.end(),
                                        [&](const SquareMatch& m) { return m.slot == marker.slot; });
        ASSERT_NE(match, out.matches.end());
        ExpectMatchedOn(out, *match, marker);
        ExpectPaintedAs(out, marker);
    }
}

// Sheets that look like markers but are none: an empty field, a mirrored
// pattern (a marker printed back to front) and a glyph of no slot.
cv::Mat MirroredPattern(int slot)
{
    cv::Mat mirrored;
    cv::flip(scenes::MakePattern(slot), mirrored, 1);
    return mirrored;
}

cv::Mat ForeignPattern()
{
    cv::Mat pattern(scenes::kFieldSize, scenes::kFieldSize, CV_8UC1, cv::Scalar(255));
    cv::circle(pattern, cv::Point(100, 100), 60, cv::Scalar(0), cv::FILLED);
    return pattern;
}

TEST(Recognition, FramesWithoutMarkersStayUntouched)
{
    LoadShippedSet();
    const std::vector<cv::Mat> sheets{cv::Mat(scenes::kFieldSize, scenes::kFieldSize, CV_8UC1, cv::Scalar(255)),
                                      MirroredPattern(1), MirroredPattern(2), MirroredPattern(3), ForeignPattern()};
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        cv::Mat frame = scenes::MakeBackground(kFrameSize, seed);
        scenes::AddClutter(frame, 12, seed + 100);
        const cv::Mat& sheet = sheets[seed % sheets.size()];
        scenes::PlaceSheetAt(frame, sheet, scenes::BorderCorners({{320, 240}, 160, 30.0f * seed, 10, 0}));
        scenes::Degrade(frame, 0.8, 4.0, seed + 200);

        const FrameOutcome out = ComposeFrame(frame);
        EXPECT_TRUE(out.matches.empty());
        EXPECT_EQ(cv::norm(out.result, out.upright, cv::NORM_INF), 0.0);
    }
}

}  // namespace
}  // namespace ostrevim
