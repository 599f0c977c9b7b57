// The batch tool given damaged videos, odd paths and unusable marker files:
// it says what happened, writes what it processed and counts it.
#include "batch_test_support.h"
#include "run_settings.h"
#include "test_video.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 20;

std::string MarkerDir() { return OSTREVIM_MARKER_DIR; }

void WriteVideo(const std::string& path) { ASSERT_TRUE(WriteTestVideo(path, kFrames)); }

void WriteBrokenVideo(const std::string& path)
{
    WriteVideo(path);
    BreakInTheMiddle(path);
}

long CountLines(const std::string& path)
{
    std::ifstream in(path);
    long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// The frame count of the summary line ("N frames; matches: ...").
long SummaryFrames(const std::string& err)
{
    std::smatch m;
    return std::regex_search(err, m, std::regex(R"((\d+) frames?; matches:)")) ? std::stol(m[1]) : -1;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class BatchBadInput : public TempFolderTest {};

}  // namespace

TEST_F(BatchBadInput, DamagedOrOddlyNamedVideosEndClearly)
{
    struct Case {
        std::string name;
        std::string input;  // inside the test folder
        std::function<void(const std::string&)> make;
        int status;
        std::string says;  // after "ostrevim-batch: INPUT: " when it fails
        long least, most;  // frames processed, written and counted
    };
    const std::vector<Case> cases = {
        // Named as the window names it.
        {"empty file", "empty.avi", [](const std::string& p) { std::ofstream{p}; }, 1, "is empty\n", 0, 0},
        // Opens, but gives no frame to size an output by: named as a failure.
        {"zero frames", "none.avi", [](const std::string& p) { ASSERT_TRUE(WriteTestVideo(p, 0)); }, 1,
         "no frame could be read\n", 0, 0},
        {"stream broken in the middle", "broken.avi", WriteBrokenVideo, 0, "", 1, kFrames},
        {"spaces and non-ASCII letters", "carpeta con espacios/vídeo de prueba ñandú.avi", WriteVideo, 0, "", kFrames,
         kFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Path(c.input);
        fs::create_directories(fs::path(input).parent_path());
        c.make(input);
        const std::string output = Path("salida con espacios/resultado ñ " + std::to_string(&c - &cases[0]) + ".avi");
        fs::create_directories(fs::path(output).parent_path());
        const std::string detections = Path("detecciones " + std::to_string(&c - &cases[0]) + ".jsonl");

        const CommandResult r = RunTool({"--markers", MarkerDir(), "--output", output, "--detections", detections, input});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find("ostrevim-batch: " + input + ": " + c.says), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        const long frames = SummaryFrames(r.err);
        EXPECT_GE(frames, c.least) << r.err;
        EXPECT_LE(frames, c.most) << r.err;
        EXPECT_EQ(CountLines(detections), frames);
        if (frames > 0) {
            EXPECT_EQ(CountFrames(output), frames);
        }
    }
}

TEST_F(BatchBadInput, EachUnusableMarkerFileIsNamedOnceAndTheRunGoesOn)
{
    const fs::path markers = Path("marcas");
    fs::create_directories(markers);
    for (const char* file : {"pat1.png", "pat2.png", "pat3.png", "virtual1.bmp", "virtual2.jpg", "virtual3.bmp"})
        fs::copy_file(fs::path(MarkerDir()) / file, markers / file);
    cv::Mat seeThrough = cv::imread((markers / "pat1.png").string(), cv::IMREAD_GRAYSCALE);
    cv::cvtColor(seeThrough, seeThrough, cv::COLOR_GRAY2BGRA);
    seeThrough(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar::all(0));
    cv::imwrite((markers / "pat1.png").string(), seeThrough);
    std::ofstream(markers / "pat2.png", std::ios::trunc);
    fs::resize_file(markers / "virtual2.jpg", fs::file_size(markers / "virtual2.jpg") / 2);
    std::ofstream(markers / "virtual3.bmp", std::ios::trunc) << "no picture here\n";

    const std::string input = Path("in.avi");
    WriteVideo(input);
    const CommandResult r = RunTool({"--markers", markers.string(), "--detections", Path("det.jsonl"), input});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* bad : {"pat1.png", "pat2.png", "virtual2.jpg", "virtual3.bmp"})
        EXPECT_EQ(Occurrences(r.err, (markers / bad).string() + ": "), 1u) << bad << "\n" << r.err;
    for (const char* good : {"pat3.png", "virtual1.bmp"})
        EXPECT_EQ(Occurrences(r.err, good), 0u) << good << "\n" << r.err;
    EXPECT_EQ(SummaryFrames(r.err), kFrames) << r.err;
}

// An image sequence whose frames change size cannot go into one video: the
// run ends at the first frame of another size, with the video and the
// detections both holding the frames before it (the encoder would drop it
// silently).
TEST_F(BatchBadInput, FrameOfAnotherSizeEndsTheVideoInStepWithTheDetections)
{
    fs::create_directories(Path("frames"));
    for (int i = 0; i < 4; ++i) {
        const cv::Size size = i == 2 ? cv::Size(100, 80) : cv::Size(160, 120);
        cv::imwrite(Path("frames/" + std::to_string(i) + ".png"), cv::Mat(size, CV_8UC3, cv::Scalar(30, 60, 90)));
    }
    for (const char* video : {"out.avi", "out.mp4", "out.mkv"}) {
        SCOPED_TRACE(video);
        EXPECT_EQ(RunCaptured({"--markers", MarkerDir(), "--output", Path(video), "--detections", Path("det.jsonl"),
                               Path("frames/%d.png")}),
                  1);
        EXPECT_NE(err_.find(Path(video) + ": frame 2 is 100 x 80, the video's frames 160 x 120"), std::string::npos)
            << err_;
        EXPECT_EQ(CountFrames(Path(video)), 2);
        EXPECT_EQ(CountLines(Path("det.jsonl")), 2);
    }
}

// A frame the pipeline cannot process (here: its first question throws, from
// the third frame on) ends the run with the file, the frame and the reason,
// and outputs complete up to the frame before; --extract-patterns says the
// same of its one frame. Never an uncaught exception.
TEST_F(BatchBadInput, FrameThatCannotBeProcessedIsNamedWithTheReason)
{
    static int questions = 0;
    const auto saved = Settings().adaptive;
    Settings().adaptive = [] {
        if (++questions >= 3)
            throw cv::Exception(cv::Error::StsBadSize, "the frame is too odd", "Decide", "decide.cpp", 7);
        return false;
    };
    WriteVideo(Path("in.avi"));
    questions = 0;
    const int status = RunCaptured({"--markers", MarkerDir(), "--output", Path("out.mkv"), "--detections",
                                    Path("det.jsonl"), Path("in.avi")});
    const std::string runErr = err_;
    questions = 2;
    const int extractStatus = RunCaptured({"--extract-patterns", Path("mine"), Path("in.avi")});
    Settings().adaptive = saved;

    EXPECT_EQ(status, 1);
    EXPECT_NE(runErr.find(Path("in.avi") + ": frame 2 cannot be processed: OpenCV: the frame is too odd (in Decide)"),
              std::string::npos)
        << runErr;
    EXPECT_EQ(CountFrames(Path("out.mkv")), 2);
    EXPECT_EQ(CountLines(Path("det.jsonl")), 2);
    EXPECT_EQ(extractStatus, 1);
    EXPECT_NE(err_.find(Path("in.avi") + ": frame 0 cannot be processed: OpenCV: the frame is too odd"),
              std::string::npos)
        << err_;
}
