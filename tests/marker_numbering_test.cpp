// Marker folders of any size: numbering, gaps, replacement lookup, look-alikes.
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "scenes/marker_art.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace ostrevim {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own, named by process id so that test processes running
// side by side don't share one. The marker set is global and loading replaces it, so it is saved
// first and put back afterwards.
class MarkerFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        dir_ = fs::temp_directory_path() / ("ostrevim-numbering-" + std::to_string(::getpid()));
        // Clears what a run that ended before TearDown may have left under the same process id.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        Markers() = saved_;
        fs::remove_all(dir_);
    }
    std::string At(const std::string& file) const { return (dir_ / file).string(); }
    // Returns a copy of the global set, so a test can load twice and still hold the first result.
    // MatchPattern and ShowReplacementsAt work on the global set, not on this copy.
    MarkerSet Load()
    {
        LoadMarkerSet(dir_.string());
        return Markers();
    }
    // Joins the notes, then the look-alikes, one line each. Paths are cut to the file name because
    // the folder's name changes with the process id, and the tests compare whole lines. Load
    // problems are not included; tests check set.problems themselves.
    std::string Notes(const MarkerSet& set) const
    {
        std::string text;
        for (const auto* list : {&set.notes, &set.lookAlikes})
            for (const LoadProblem& note : *list)
                text += fs::path(note.file).filename().string() + ": " + note.reason + "\n";
        return text;
    }

    fs::path dir_;

private:
    MarkerSet saved_;
};

TEST_F(MarkerFolders, AFolderOfNMarkersLoadsInOrder)
{
    for (int n : {1, 8, 64}) {
        SCOPED_TRACE(n);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // At least three markers are written, so the folder for n = 1 is made by deleting the
        // files of markers 2 and 3; otherwise three slots would load.
        ASSERT_EQ(scenes::WriteMarkerFiles(dir_.string(), std::max(n, 3)), "");
        if (n == 1)
            for (const char* file : {"pat2.png", "pat3.png", "virtual2.jpg", "virtual3.bmp"})
                fs::remove(dir_ / file);
        const MarkerSet set = Load();
        // Stops here on a wrong count, since the loop below indexes slots up to n - 1.
        ASSERT_EQ(set.SlotCount(), n);
        // The generated set passes the look-alike check.
        EXPECT_EQ(DescribeLoadProblems(set) + DescribeLookAlikes(set), "");
        for (int slot = 1; slot <= n; ++slot) {
            EXPECT_EQ(cv::norm(set.slots[slot - 1].pattern, scenes::MakeNumberedPattern(slot), cv::NORM_INF), 0.0);
            EXPECT_EQ(set.slots[slot - 1].replacement.size(), cv::Size(300, 300));
            EXPECT_EQ(MatchPattern(scenes::MakeNumberedPattern(slot), kMatchLimit), slot);
        }
    }
}

TEST_F(MarkerFolders, AGapEndsTheSetAndNamesWhatIsLeftOut)
{
    ASSERT_EQ(scenes::WriteMarkerFiles(dir_.string(), 8), "");
    fs::remove(dir_ / "pat5.png");
    // The replacement goes too, so that nothing of marker 5 is left. Markers 6 to 8 are complete
    // but come after the gap, so the set ends at 4, and this is told as a note rather than a
    // problem.
    fs::remove(dir_ / "virtual5.png");
    const MarkerSet set = Load();
    EXPECT_EQ(set.SlotCount(), 4);
    EXPECT_TRUE(set.problems.empty()) << DescribeLoadProblems(set);
    EXPECT_EQ(Notes(set), "pat5.png: missing, so the set ends at marker 4; left out: pat6.png, virtual6.png, "
                          "pat7.png, virtual7.png, pat8.png, virtual8.png\n");

    // A marker with its pattern but no replacement is a marker that never paints, not a gap.
    cv::imwrite(At("pat5.png"), scenes::MakeNumberedPattern(5));
    // With pat5.png back the gap is closed and markers 6 to 8 count again, taking the set from 4
    // slots to 8. The missing replacement is now a problem, named virtual5.* because no single
    // extension is expected.
    const MarkerSet withPattern = Load();
    EXPECT_EQ(withPattern.SlotCount(), 8);
    ASSERT_EQ(withPattern.problems.size(), 1u);
    EXPECT_EQ(fs::path(withPattern.problems[0].file).filename(), "virtual5.*");
    EXPECT_TRUE(withPattern.slots[4].replacement.empty());
}

// The first replacement that can be used, the shipped names first.
TEST_F(MarkerFolders, ReplacementIsTheFirstUsableCandidate)
{
    ASSERT_EQ(scenes::WriteMarkerFiles(dir_.string(), 4), "");
    // 20 x 10 pixels against the generated 300 x 300, so the size loaded for marker 1 tells which
    // of its two files was used.
    const cv::Mat other(10, 20, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::imwrite(At("virtual1.png"), other);  // the shipped name wins
    std::ofstream(At("virtual4.avi")) << "not a video";
    std::ofstream(At("virtual4.jpeg")) << "not a picture";
    // Renaming takes virtual4.png out of the running; the picture itself is overwritten on the
    // next line.
    fs::rename(dir_ / "virtual4.png", dir_ / "virtual4.webp");
    // A WebP quality above 100 makes OpenCV write without loss, which lets the check below ask for
    // a difference of exactly 0.
    cv::imwrite(At("virtual4.webp"), other, {cv::IMWRITE_WEBP_QUALITY, 101});
    const MarkerSet set = Load();
    EXPECT_TRUE(set.problems.empty()) << DescribeLoadProblems(set);
    EXPECT_EQ(set.slots[0].replacement.size(), cv::Size(300, 300));
    EXPECT_EQ(cv::norm(set.slots[3].replacement, other, cv::NORM_INF), 0.0);
    const std::string notes = Notes(set);
    // Both unreadable files are only notes here, because virtual4.webp can still be used. Once it
    // is removed below, the same two files become problems.
    EXPECT_NE(notes.find("virtual4.avi: is not a readable video or animated GIF; virtual4.webp is used instead"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("virtual4.jpeg: is not a readable image"), std::string::npos) << notes;
    EXPECT_NE(notes.find("virtual1.png: is not used: marker 1 shows virtual1.bmp, which comes first\n"),
              std::string::npos)
        << notes;

    // None usable: each named, the marker never paints.
    fs::remove(dir_ / "virtual4.webp");
    const MarkerSet none = Load();
    ASSERT_EQ(none.problems.size(), 2u) << DescribeLoadProblems(none);
    EXPECT_EQ(fs::path(none.problems[0].file).filename(), "virtual4.avi");
    EXPECT_EQ(fs::path(none.problems[1].file).filename(), "virtual4.jpeg");
    EXPECT_TRUE(none.slots[3].replacement.empty());
}

TEST_F(MarkerFolders, PatternsAlikeInSomeQuarterTurnAreNamed)
{
    ASSERT_EQ(scenes::WriteMarkerFiles(dir_.string(), 5), "");
    cv::Mat turned;
    // pat5.png holds the pixels of pattern 2 apart from the turn, so the distance in that quarter
    // turn is 0.00. The pair is expected once, under the later file.
    cv::rotate(scenes::MakeNumberedPattern(2), turned, cv::ROTATE_90_CLOCKWISE);
    cv::imwrite(At("pat5.png"), turned);
    const MarkerSet set = Load();
    EXPECT_EQ(Notes(set), "pat5.png: turned 90 degrees, looks like pat2.png (distance 0.00; a match needs less "
                          "than 0.28): one may be taken for the other\n");
}

TEST(MovingReplacements, FrameDueAtTheSourcesTime)
{
    struct Case {
        double seconds, clipRate;
        int frames, due;
    };
    // The frame due is seconds times clip rate, rounded down and wrapped at the clip's length:
    // 23/30 s at 15 fps is 11.5, so frame 11, which is frame 1 of 10. A time that falls exactly on
    // a frame, such as 2/30 s, must give that frame and not slip to the one before through
    // rounding.
    const Case cases[] = {
        {0.0, 15, 10, 0},         {-1.0, 15, 10, 0},        // before the start
        {7.0 / 30, 15, 10, 3},    {8.0 / 30, 15, 10, 4},    // a 30 fps source, a 15 fps clip: each clip frame twice
        {2.0 / 30, 15, 10, 1},    {1.0 / 30, 15, 10, 0},    // due exactly at a source frame's time
        {3.0 / 10, 30, 100, 9},   {4.0 / 10, 30, 100, 12},  // a 10 fps source: the clip skips ahead
        {20.0 / 30, 15, 10, 0},   {23.0 / 30, 15, 10, 1},   // looped
        {3600.0 + 0.1, 25, 7, (90000 + 2) % 7},             // an hour in
        {5.0, 15, 1, 0},                                    // one frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueFrame(c.seconds, c.clipRate, c.frames), c.due) << c.seconds << " s at " << c.clipRate;
}

// A clip written by OpenCV, each frame a flat colour of its own: held
// decoded, and shown as due.
TEST_F(MarkerFolders, AVideoReplacementLoopsAtItsOwnRate)
{
    ASSERT_EQ(scenes::WriteMarkerFiles(dir_.string(), 4), "");
    // Leaves virtual4.avi, written below, as the one replacement for marker 4.
    fs::remove(dir_ / "virtual4.png");
    cv::VideoWriter writer(At("virtual4.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 15.0, cv::Size(32, 24));
    ASSERT_TRUE(writer.isOpened());
    // Levels run from 20 to 220 in steps of 40, so the tolerance of 3 allows for JPEG loss without
    // mistaking one frame for its neighbour.
    const auto level = [](int k) { return 20 + 40 * k; };
    for (int k = 0; k < 6; ++k)
        writer.write(cv::Mat(24, 32, CV_8UC3, cv::Scalar::all(level(k))));
    // Finishes the file; loading before this could meet an incomplete video.
    writer.release();
    Load();
    const MarkerSlot& slot = Markers().slots[3];
    ASSERT_TRUE(slot.clip) << DescribeLoadProblems(Markers());
    EXPECT_EQ(slot.clip->frames.size(), 6u);
    EXPECT_DOUBLE_EQ(slot.clip->framesPerSecond, 15.0);
    for (int sourceFrame : {0, 1, 2, 5, 11, 12, 13, 40}) {
        ShowReplacementsAt(sourceFrame / 30.0);
        // The source is taken at 30 fps and the clip runs at 15, so each clip frame lasts two
        // source frames. Source frame 13 gives 6, which wraps to frame 0 and level 20; source
        // frame 40 gives 20, which wraps to frame 2 and level 100.
        const int due = sourceFrame / 2 % 6;
        EXPECT_NEAR(cv::mean(Markers().slots[3].replacement)[0], level(due), 3.0) << "source frame " << sourceFrame;
    }
    EXPECT_FALSE(Markers().slots[0].clip);  // pictures stay as they are
}

}  // namespace
}  // namespace ostrevim
