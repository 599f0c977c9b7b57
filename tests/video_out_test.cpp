// Videos written through FFmpeg's libraries on the encoder's thread: what a
// player reads back, and the quality asked for.
#include "batch_test_support.h"
#include "test_video.h"
#include "video_file_writer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

// Frame i: a textured ground with a bright square moving across it.
cv::Mat MovingFrame(int i, cv::Size size)
{
    cv::Mat frame(size, CV_8UC3);
    cv::randu(frame, cv::Scalar(60, 70, 80), cv::Scalar(120, 110, 100));
    cv::GaussianBlur(frame, frame, cv::Size(5, 5), 0);
    cv::rectangle(frame, cv::Rect(10 + 7 * i, 30, 60, 60), cv::Scalar(230, 200, 40), cv::FILLED);
    return frame;
}

class VideoOut : public TempFolderTest {};

}  // namespace

// Each container gets every frame at its rate and size, also when the writer
// goes without being closed (a run ended by an exception); the lossless one
// gives back the very pictures, down to frames of one pixel.
TEST_F(VideoOut, EachFormatPlaysBackEveryFrameAtItsRateAndSize)
{
    constexpr int kFrames = 17;
    const struct {
        const char* extension;
        double rate;
        double leastPsnr;  // 0: exact
        cv::Size size;
    } cases[] = {{".mp4", 30000.0 / 1001.0, 32.0, {320, 176}},
                 {".avi", 25.0, 24.0, {320, 176}},
                 {".mkv", 12.5, 0.0, {320, 176}},
                 {".mkv", 25.0, 0.0, {96, 64}},  // the least frame in slices
                 {".mkv", 25.0, 0.0, {6, 4}},
                 {".mkv", 25.0, 0.0, {1, 1}},
                 {".mkv", 25.0, 0.0, {2, 5}}};
    for (const auto& c : cases) {
        const cv::Size size = c.size;
        SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::string path = Path(std::string("out") + std::to_string(size.width) + c.extension);
        std::vector<cv::Mat> written;
        {
            std::string problem;
            auto writer = VideoFileWriter::Open({path, *VideoFormatFor(c.extension), size, c.rate, -1}, &problem);
            ASSERT_TRUE(writer) << problem;
            for (int i = 0; i < kFrames; ++i) {
                written.push_back(MovingFrame(i, size));
                ASSERT_TRUE(writer->Write(written.back(), &problem)) << problem;
            }
        }
        cv::VideoCapture video(path, cv::CAP_FFMPEG);
        ASSERT_TRUE(video.isOpened());
        EXPECT_NEAR(video.get(cv::CAP_PROP_FPS), c.rate, 0.001);
        int n = 0;
        for (cv::Mat frame; video.read(frame); ++n) {
            ASSERT_LT(n, kFrames);
            ASSERT_EQ(frame.size(), size);
            if (c.leastPsnr == 0.0)
                EXPECT_EQ(cv::norm(frame, written[n], cv::NORM_INF), 0.0) << "frame " << n;
            else
                EXPECT_GT(cv::PSNR(frame, written[n]), c.leastPsnr) << "frame " << n;
        }
        EXPECT_EQ(n, kFrames);
    }
}

// --quality reaches the encoder: the finer setting gives a larger file than
// the default and the coarser one.
TEST_F(VideoOut, QualityOptionSetsTheEncodersTarget)
{
    fs::create_directories(Path("in"));
    for (int i = 0; i < 6; ++i)
        cv::imwrite(Path("in/" + std::to_string(i) + ".png"), MovingFrame(i, cv::Size(320, 176)));
    const struct {
        const char* extension;
        const char* finer;
        const char* coarser;
    } cases[] = {{".mp4", "12", "40"}, {".avi", "2", "31"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        std::vector<uintmax_t> sizes;
        for (const char* quality : {c.finer, "", c.coarser}) {
            const std::string out = Path(std::string("q") + quality + c.extension);
            std::vector<std::string> arguments{"--markers", OSTREVIM_MARKER_DIR, "--output", out};
            if (*quality)
                arguments.insert(arguments.end(), {"--quality", quality});
            arguments.push_back(Path("in/%d.png"));
            ASSERT_EQ(RunCaptured(arguments), 0) << err_;
            EXPECT_EQ(CountFrames(out), 6);
            sizes.push_back(fs::file_size(out));
        }
        EXPECT_GT(sizes[0], sizes[1]);
        EXPECT_GT(sizes[0], sizes[2]);
    }
}

// H.264 halves the colour both ways and cannot take an odd side: said before
// anything is written; Motion-JPEG takes the same frame.
TEST_F(VideoOut, OddSizedFramesAreRefusedForH264Only)
{
    cv::imwrite(Path("odd.png"), MovingFrame(0, cv::Size(161, 121)));
    fs::create_directories(Path("in"));
    fs::copy_file(Path("odd.png"), Path("in/0.png"));
    EXPECT_EQ(RunCaptured({"--markers", OSTREVIM_MARKER_DIR, "--output", Path("odd.mp4"), Path("in/%d.png")}), 1);
    EXPECT_NE(err_.find("odd.mp4: cannot be written: H.264 needs an even width and height, the frames are 161 x 121"),
              std::string::npos)
        << err_;
    ASSERT_EQ(RunCaptured({"--markers", OSTREVIM_MARKER_DIR, "--output", Path("odd.avi"), Path("in/%d.png")}), 0)
        << err_;
    EXPECT_EQ(CountFrames(Path("odd.avi")), 1);
}
