// A see-through animated GIF, read by FFmpeg's own decoder: its clear parts
// let the frame show, like a picture with alpha.
#include "gif_frames.h"
#include "markers/marker_set.h"
#include "result_composition.h"
#include "see_through_gif.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace ostrevim {
namespace {

namespace fs = std::filesystem;

class GifReplacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        dir_ = fs::temp_directory_path() / ("ostrevim-gif-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        Markers() = saved_;
        fs::remove_all(dir_);
    }

    fs::path dir_;

private:
    MarkerSet saved_;
};

TEST_F(GifReplacement, KeepsItsTransparencyAndShowsTheFrameThrough)
{
    const std::string gif = WriteSeeThroughGif(dir_, "virtual1.gif", true);
    std::string problem;
    const DecodedClip decoded = ReadGifFrames(gif, size_t(1) << 20, &problem);
    ASSERT_EQ(decoded.frames.size(), 3u) << problem;
    EXPECT_DOUBLE_EQ(decoded.framesPerSecond, 5.0);
    for (int k = 0; k < 3; ++k) {
        const cv::Mat& f = decoded.frames[k];
        ASSERT_EQ(f.type(), CV_8UC4);
        EXPECT_EQ(f.at<cv::Vec4b>(kGifHole.y + 5, kGifHole.x + 5)[3], 0) << k;
        const cv::Vec4b solid = f.at<cv::Vec4b>(2, 2);
        EXPECT_EQ(cv::Vec3b(solid[0], solid[1], solid[2]), kGifColours[k]) << k;
        EXPECT_EQ(solid[3], 255) << k;
    }
    // Held within a memory limit of two whole frames: every frame, scaled
    // down to fit (by the square root of 2 / 3).
    const DecodedClip smaller = ReadGifFrames(gif, 2 * 60 * 40 * 4, &problem);
    ASSERT_EQ(smaller.frames.size(), 3u) << problem;
    EXPECT_EQ(smaller.frames[2].size(), cv::Size(48, 32));

    // Painted over a grey frame: the colour due, and the frame in the hole.
    std::vector<LoadProblem> problems;
    MarkerSlot slot = LoadSlotReplacement(gif, problems, ReadGifFrames);
    ASSERT_TRUE(slot.clip && problems.empty());
    ASSERT_EQ(slot.clip->coverage.size(), 3u);
    Markers().slots.assign(1, slot);
    const cv::Mat frame(80, 120, CV_8UC3, cv::Scalar::all(77));
    const std::array<cv::Point2f, 4> corners{cv::Point2f(0, 0), {0, 80}, {120, 80}, {120, 0}};  // twice the size
    for (double seconds : {0.0, 0.45, 0.7}) {
        ShowReplacementsAt(seconds);
        const int due = static_cast<int>(seconds * 5) % 3;
        cv::Mat result = frame.clone();
        PasteReplacement(1, result, corners);
        EXPECT_EQ(result.at<cv::Vec3b>(2 * kGifHole.y + 20, 2 * kGifHole.x + 20), cv::Vec3b(77, 77, 77)) << seconds;
        EXPECT_EQ(result.at<cv::Vec3b>(6, 6), kGifColours[due]) << seconds;
    }
}

// Without clear pixels the GIF is held as colour, as OpenCV reads it.
TEST_F(GifReplacement, AnOpaqueGifHasNoCoverage)
{
    std::vector<LoadProblem> problems;
    const MarkerSlot slot = LoadSlotReplacement(WriteSeeThroughGif(dir_, "virtual1.gif", false), problems, ReadGifFrames);
    ASSERT_TRUE(slot.clip && problems.empty());
    EXPECT_TRUE(slot.clip->coverage.empty());
    EXPECT_TRUE(slot.coverage.empty());
    EXPECT_EQ(slot.clip->frames[1].at<cv::Vec3b>(20, 30), kGifColours[1]);
}

// A header claiming a huge picture in a few bytes is refused, not decoded.
TEST_F(GifReplacement, AHugeClaimedPictureIsRefused)
{
    // GIF89a, 30000 x 30000 (0x7530), two colours, one image of that size
    // with next to no data.
    const unsigned char bytes[] = {'G', 'I', 'F', '8', '9', 'a', 0x30, 0x75, 0x30, 0x75, 0x80, 0, 0, 0, 0, 0, 255,
                                   255, 255, 0x2C, 0, 0, 0, 0, 0x30, 0x75, 0x30, 0x75, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    const std::string gif = (dir_ / "virtual1.gif").string();
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    std::vector<LoadProblem> problems;
    const MarkerSlot slot = LoadSlotReplacement(gif, problems, ReadGifFrames);
    EXPECT_TRUE(slot.replacement.empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].reason, "is 30000 x 30000 pixels, more than a clip can hold");
}

}  // namespace
}  // namespace ostrevim
