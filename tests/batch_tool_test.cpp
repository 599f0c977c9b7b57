#include "batch_test_support.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

class BatchTool : public TempFolderTest {
protected:
    // A short Motion-JPEG video of plain moving bars.
    std::string WriteVideo(const std::string& name, int frames)
    {
        const std::string path = Path(name);
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(160, 120));
        for (int i = 0; i < frames; ++i) {
            cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(40, 90, 160));
            cv::rectangle(frame, cv::Rect(4 * i, 30, 30, 60), cv::Scalar(255, 255, 255), cv::FILLED);
            writer.write(frame);
        }
        return path;
    }

    void WriteText(const std::string& name, const std::string& text)
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
};

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

long CountFrames(const std::string& path)
{
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    long n = 0;
    cv::Mat frame;
    while (capture.read(frame))
        ++n;
    return n;
}

}  // namespace

TEST_F(BatchTool, BadArgumentsGiveUsageAndStatus2)
{
    const CommandResult r = RunTool({"--output", "o.avi"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ostrevim-batch: no INPUT given"), std::string::npos);
    EXPECT_NE(r.err.find("usage: ostrevim-batch"), std::string::npos);

    const CommandResult help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: ostrevim-batch"), std::string::npos);
}

TEST_F(BatchTool, UnreadableInputGivesStatus1NamingTheFile)
{
    WriteText("notes.avi", "not a video at all");
    WriteText("notes.png", "not an image either");
    for (const std::string& input : {Path("missing.avi"), Path("notes.avi"), Path("notes.png"), Path("none/%04d.png")}) {
        const CommandResult r = RunTool({"--markers", Path(""), "--quiet", input});
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_NE(r.err.find(input + ": "), std::string::npos) << r.err;
    }
}

TEST_F(BatchTool, RefusesToWriteOverItsInputUnderAnySpelling)
{
    const std::string input = WriteVideo("in.avi", 3);
    fs::create_directories(dir_ / "sub");
    fs::create_symlink(input, dir_ / "link.avi");
    const std::string before = Contents(input);
    for (const std::string& output : {input, Path("sub/../in.avi"), Path("./in.avi"), Path("link.avi")}) {
        for (const char* option : {"--output", "--detections"}) {
            const CommandResult r = RunTool({"--markers", Path(""), option, output, input});
            EXPECT_EQ(r.status, 1) << option << " " << output;
            EXPECT_NE(r.err.find(output + ": refusing to write over the input"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(Contents(input), before);
}

TEST_F(BatchTool, UnwritableOutputGivesStatus1NamingTheFile)
{
    const std::string input = WriteVideo("in.avi", 3);
    for (const std::string& output : {Path("no/such/out.avi"), Path("no/such/%03d.png")}) {
        const CommandResult r = RunTool({"--markers", Path(""), "--output", output, input});
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_NE(r.err.find(output.substr(0, output.find('%'))), std::string::npos) << r.err;
    }
    const CommandResult r = RunTool({"--markers", Path(""), "--detections", Path("no/such/det.jsonl"), input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(Path("no/such/det.jsonl") + ": cannot be written"), std::string::npos);
}

TEST_F(BatchTool, MissingMarkerFilesAreReportedAndTheRunGoesOn)
{
    const std::string input = WriteVideo("in.avi", 4);
    const CommandResult r = RunTool({"--markers", Path(""), "--output", Path("out.avi"), input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("pat1.png: cannot be opened"), std::string::npos);
    EXPECT_NE(r.err.find("4 frames; matches: slot 1 0, slot 2 0, slot 3 0;"), std::string::npos) << r.err;
    EXPECT_EQ(CountFrames(Path("out.avi")), 4);
}

TEST_F(BatchTool, VideoThatEndsEarlyKeepsWhatWasProcessed)
{
    const std::string whole = WriteVideo("whole.avi", 20);
    // Cut the file in the middle of its frames: the header still announces 20.
    const std::string bytes = Contents(whole);
    WriteText("cut.avi", bytes.substr(0, bytes.size() / 2));
    const CommandResult r =
        RunTool({"--markers", Path(""), "--output", Path("out.avi"), "--detections", Path("det.jsonl"), Path("cut.avi")});
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find("stopped after ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const long done = std::stol(r.err.substr(at + 14));
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 20);
    EXPECT_NE(r.err.find(" of 20 frames"), std::string::npos) << r.err;
    EXPECT_EQ(CountFrames(Path("out.avi")), done);
    std::ifstream det(Path("det.jsonl"));
    long lines = 0;
    for (std::string line; std::getline(det, line);)
        ++lines;
    EXPECT_EQ(lines, done);
}
