// Frames whose sample positions lie exactly on rounding ties, or whose paint
// has its horizon on a row or column (tools/scenes/tie_frames.h): the
// pipeline gives the straightforward path's squares, decisions, distances and
// pixels there too.
// Each frame's markers are made for it from the straightforward patches of
// the designed square: the patches of rotations 0 and 2 themselves (distance
// exactly 0), and one a hair under the match limit from rotation 1's, where
// any change to a patch pixel can turn the decision. All are painted with a
// replacement whose paint ties.

#include "equivalence_checks.h"
#include "frame_driver.h"
#include "markers/marker_set.h"
#include "reference_pipeline.h"
#include "scenes/tie_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace ostrevim;

namespace {

// cv::norm's relative L2 distance from its two squared sums.
double Relative(int64_t squared, int64_t squaredNorm)
{
    return std::sqrt(double(squared)) / (std::sqrt(double(squaredNorm)) + DBL_EPSILON);
}

// A pattern whose distance from patch is as close below the limit as steps
// of one grey level get: pixels pushed to the far end of the range one by
// one, the last only part of the way, then others darkened by one level,
// brightest first: the darker the pixel, the finer the step.
cv::Mat JustBelowTheLimit(const cv::Mat& patch, double limit)
{
    cv::Mat pattern = patch.clone();
    int64_t squared = 0, squaredNorm = 0;
    for (int i = 0; i < patch.rows * patch.cols; ++i)
        squaredNorm += int64_t(patch.data[i]) * patch.data[i];
    // Whether pixel i moved to value keeps the distance below the limit, and if so moves it.
    const auto tryValue = [&](int i, int value) {
        const int64_t d = value - patch.data[i], was = pattern.data[i] - patch.data[i];
        const int64_t s = squared + d * d - was * was;
        const int64_t n = squaredNorm + int64_t(value) * value - int64_t(pattern.data[i]) * pattern.data[i];
        if (!(Relative(s, n) < limit))
            return false;
        squared = s, squaredNorm = n, pattern.data[i] = uchar(value);
        return true;
    };
    int i = 0;
    for (; i < patch.rows * patch.cols; ++i) {
        const int far = patch.data[i] < 128 ? 255 : 0, step = far > patch.data[i] ? 1 : -1;
        if (tryValue(i, far))
            continue;
        for (int v = patch.data[i] + step; v != far && tryValue(i, v); v += step) {
        }
        break;
    }
    std::vector<int> rest;
    for (++i; i < patch.rows * patch.cols; ++i)
        if (patch.data[i] > 0)
            rest.push_back(i);
    std::stable_sort(rest.begin(), rest.end(), [&](int a, int b) { return patch.data[a] > patch.data[b]; });
    for (int j : rest)
        tryValue(j, patch.data[j] - 1);
    return pattern;
}

class TieFrames : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Markers(); }
    void TearDown() override { Markers() = saved_; }

    static void LoadMarkersFor(const scenes::TieFrame& tie)
    {
        Square square;
        std::copy(tie.square.begin(), tie.square.end(), square.begin());
        for (int slot = 0; slot < kShippedSlotCount; ++slot) {
            cv::Mat patch = reference::RectifySquare(tie.frame, square, slot);
            reference::StretchPatch(patch);
            if (slot == 1)
                patch = JustBelowTheLimit(patch, kMatchLimit);
            Markers().slots[slot] = {patch, scenes::TieReplacement(tie.replacement), {}, {}};
        }
    }

    // The frame through the pipeline and, on its squares, the straightforward path.
    struct Run {
        FrameOutcome ours;
        std::vector<SquareMatch> matches;
        cv::Mat result;
    };
    static Run RunBoth(const scenes::TieFrame& tie)
    {
        LoadMarkersFor(tie);
        Run run;
        run.ours = ComposeFrame(tie.frame);
        run.result = reference::ComposeResult(run.ours.upright, run.ours.squares, &run.matches);
        return run;
    }

private:
    MarkerSet saved_;
};

// Whether the list holds the square, traced from any of its corners.
bool HoldsSquare(const SquareList& squares, const std::array<cv::Point, 4>& square)
{
    for (size_t n = 0; n < squares.size() / 4; ++n)
        for (int start = 0; start < 4; ++start) {
            bool same = true;
            for (int k = 0; k < 4; ++k)
                same = same && squares[4 * n + (start + k) % 4] == square[k];
            if (same)
                return true;
        }
    return false;
}

}  // namespace

TEST_F(TieFrames, AgreeWithTheStraightforwardPath)
{
    for (const scenes::TieFrame& tie : scenes::TieFrames()) {
        SCOPED_TRACE(tie.name);
        Run run = RunBoth(tie);
        ASSERT_TRUE(HoldsSquare(run.ours.squares, tie.square)) << "the finder must trace the designed corners";
        EXPECT_EQ(run.ours.squares, reference::FindSquares(run.ours.binary));
        ExpectSameMatches(run.ours.matches, run.matches, tie.name);
        EXPECT_GE(std::count_if(run.matches.begin(), run.matches.end(),
                                [](const SquareMatch& m) { return m.distance == 0.0; }),
                  2)
            << "two patterns are the square's own patches";
        EXPECT_TRUE(std::any_of(run.matches.begin(), run.matches.end(), [](const SquareMatch& m) {
            return m.slot == 2 && m.distance < kMatchLimit && m.distance > kMatchLimit - 1e-8;
        })) << "the second must match a hair under the limit";
        if (!tie.horizon.empty())  // see below
            run.ours.result(tie.horizon).copyTo(run.result(tie.horizon));
        ExpectSamePicture(run.ours.result, run.result, tie.name);
    }
}

TEST_F(TieFrames, PaintLeavesTheHorizonAsItWas)
{
    // Where the map's denominator is exactly 0 the straightforward warp reads
    // the replacement at (0, 0) and paints a whole row or column with it,
    // though nothing of the replacement maps there.
    int lines = 0;
    for (const scenes::TieFrame& tie : scenes::TieFrames()) {
        if (tie.horizon.empty())
            continue;
        SCOPED_TRACE(tie.name);
        ++lines;
        const Run run = RunBoth(tie);
        const cv::Vec3b first = scenes::TieReplacement(tie.replacement).at<cv::Vec3b>(0, 0);
        const cv::Mat theirs = run.result(tie.horizon).clone();
        EXPECT_EQ(cv::countNonZero(theirs.reshape(1) != cv::Mat(theirs.size(), CV_8UC3, first).reshape(1)), 0)
            << "the design must put the horizon there";
        ExpectSamePicture(run.ours.result(tie.horizon), run.ours.upright(tie.horizon), tie.name);
    }
    EXPECT_GE(lines, 3);
}
