// The demo video: the same on every run, and every marker that is wholly in
// view is found as its own slot, with nothing else painted.
#include "demo_script.h"
#include "demo_video.h"
#include "frame_driver.h"
#include "markers/marker_set.h"
#include "square_rotation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

constexpr float kCornerTolerance = 4.0f;  // px between the drawn field and the square found
constexpr float kEdgeMargin = 3.0f;       // a marker this close to the edge counts as leaving

bool WhollyInView(const scenes::Quad& quad)
{
    return std::all_of(quad.begin(), quad.end(), [](const cv::Point2f& p) {
        return p.x >= kEdgeMargin && p.y >= kEdgeMargin && p.x <= kDemoWidth - 1 - kEdgeMargin &&
               p.y <= kDemoHeight - 1 - kEdgeMargin;
    });
}

// Whether the square's corners lie on the quad's, in some cyclic order.
bool SquareOnQuad(const Square& square, const scenes::Quad& quad)
{
    for (int shift = 0; shift < 4; ++shift) {
        bool close = true;
        for (int k = 0; k < 4 && close; ++k)
            close = cv::norm(cv::Point2f(square[(k + shift) % 4]) - quad[k]) <= kCornerTolerance;
        if (close)
            return true;
    }
    return false;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(DemoVideo, IsTheSameOnEveryRun)
{
    for (int frame : {0, 77, 210, kDemoFrameCount - 1}) {
        const DemoFrame a = RenderDemoFrame(frame), b = RenderDemoFrame(frame);
        ASSERT_EQ(a.picture.size(), cv::Size(kDemoWidth, kDemoHeight));
        EXPECT_EQ(cv::norm(a.picture, b.picture, cv::NORM_INF), 0.0) << "frame " << frame;
    }
    EXPECT_GT(cv::norm(RenderDemoFrame(10).picture, RenderDemoFrame(11).picture, cv::NORM_L1), 0.0);

    const fs::path dir = fs::temp_directory_path() / ("ostrevim_demo_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(WriteDemoVideo((dir / "a.avi").string(), 6));
    ASSERT_TRUE(WriteDemoVideo((dir / "b.avi").string(), 6));
    EXPECT_EQ(Bytes((dir / "a.avi").string()), Bytes((dir / "b.avi").string()));
    EXPECT_FALSE(WriteDemoVideo((dir / "no/such/c.avi").string(), 1));
    fs::remove_all(dir);
}

TEST(DemoVideo, EveryMarkerInViewIsFoundAsItsOwnSlot)
{
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    ASSERT_EQ(DescribeLoadProblems(Markers()), "");
    int inView = 0, partlyOut = 0, empty = 0;
    for (int frame = 0; frame < kDemoFrameCount; frame += 4) {
        const DemoFrame demo = RenderDemoFrame(frame);
        const FrameOutcome outcome = ComposeFrame(demo.picture);
        std::set<int> placedSlots;
        for (const scenes::PlacedMarker& placed : demo.placed) {
            placedSlots.insert(placed.slot);
            if (!WhollyInView(placed.field)) {
                ++partlyOut;
                continue;
            }
            ++inView;
            const bool found = std::any_of(outcome.matches.begin(), outcome.matches.end(), [&](const SquareMatch& m) {
                return m.slot == placed.slot && SquareOnQuad(SquareAt(outcome.squares, m.square), placed.field);
            });
            EXPECT_TRUE(found) << "frame " << frame << ", slot " << placed.slot;
        }
        for (const SquareMatch& m : outcome.matches)
            EXPECT_TRUE(placedSlots.count(m.slot)) << "frame " << frame << " paints slot " << m.slot;
        if (IsEmptyStretch(frame)) {
            ++empty;
            EXPECT_TRUE(outcome.matches.empty()) << "frame " << frame;
        }
    }
    // The script shows what it promises: markers in view, markers leaving, a stretch without.
    EXPECT_GT(inView, 150);
    EXPECT_GT(partlyOut, 10);
    EXPECT_GT(empty, 5);
}
