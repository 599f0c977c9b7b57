// The built ostrevim-batch program run as a user runs it: what reaches the
// terminal, with no display and the libraries' own logging left on.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct ProgramResult {
    int status;
    std::string out;
    std::string err;
};

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class BatchProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("ostrevim_program_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in the test folder with env prepended (as for env(1)).
    ProgramResult Run(const std::string& env, const std::string& arguments)
    {
        const std::string command = "cd '" + dir_.string() + "' && env " + env + " '" OSTREVIM_BATCH_PROGRAM "' " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Contents(dir_ / "out.txt"), Contents(dir_ / "err.txt")};
    }

    fs::path dir_;
};

}  // namespace

TEST_F(BatchProgram, VersionIsAnswered)
{
    const ProgramResult r = Run("", "--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("ostrevim-batch ") + OSTREVIM_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// FFmpeg prints "moov atom not found" for an MP4 cut before its index; the
// tool says what is wrong in its own words, and only that.
TEST_F(BatchProgram, DamagedVideoIsNamedInTheToolsWordsOnly)
{
    const std::string video = (dir_ / "cut.mp4").string();
    {
        cv::VideoWriter writer(video, cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 10.0, cv::Size(160, 120));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 20; ++i)
            writer.write(cv::Mat(120, 160, CV_8UC3, cv::Scalar(10 * i, 90, 160)));
    }
    const std::string bytes = Contents(video);
    std::ofstream(video, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);

    const ProgramResult r = Run("", "--markers '" OSTREVIM_MARKER_DIR "' cut.mp4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cut.mp4: is not a readable video (damaged, cut short, or of a kind that cannot be decoded)\n");
}

// The print sheet needs no display, whatever QT_QPA_PLATFORM says, and Qt
// keeps its remarks to itself.
TEST_F(BatchProgram, PrintSheetNeedsNoDisplay)
{
    const std::string env = "-u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=xcb";
    for (const char* sheet : {"sheet.pdf", "sheet.png"}) {
        const ProgramResult r = Run(env, std::string("--print-sheet ") + sheet + " --markers '" OSTREVIM_MARKER_DIR "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(std::string("wrote ") + sheet, 0), 0u) << r.out;
        EXPECT_GT(fs::file_size(dir_ / sheet), 1000u);
    }
}

// OpenCV's own warp refuses pictures of 32767 pixels a side and more, and the
// kernels' positions end there: such a frame is named with the reason, in
// every command that reads frames, and nothing is made of it.
TEST_F(BatchProgram, FramesOverTheLargestSideAreRefusedClearly)
{
    const std::string markers = "--markers '" OSTREVIM_MARKER_DIR "' ";
    const struct {
        cv::Size size;
        bool taken;
    } cases[] = {{{33000, 8}, false}, {{8, 32767}, false}, {{32766, 8}, true}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + ".png";
        cv::Mat frame(c.size, CV_8UC3, cv::Scalar(40, 200, 90));
        ASSERT_TRUE(cv::imwrite((dir_ / name).string(), frame));
        const std::string refusal = name + ": frame 0 is " + std::to_string(c.size.width) + " x " +
                                    std::to_string(c.size.height) +
                                    " pixels; at most 32766 per side can be processed\n";

        const ProgramResult run = Run("", markers + "--detections det.jsonl --output out.png " + name);
        const ProgramResult extraction = Run("", markers + "--extract-patterns patches " + name);
        if (c.taken) {
            EXPECT_EQ(run.status, 0) << name << ": " << run.err;
            EXPECT_EQ(extraction.err, name + ": no square found in frame 0\n");
        } else {
            EXPECT_EQ(run.status, 1) << name;
            EXPECT_EQ(run.err, refusal);
            EXPECT_FALSE(fs::exists(dir_ / "out.png")) << name;
            EXPECT_EQ(Contents(dir_ / "det.jsonl"), "") << name;
            EXPECT_EQ(extraction.err, refusal);
        }
        EXPECT_EQ(extraction.status, 1) << name << ": " << extraction.err;
        EXPECT_FALSE(fs::exists(dir_ / "patches")) << name;
        fs::remove(dir_ / "out.png");
    }
}

// A vector level the kernels do not know is no reason to stop: one line says
// so and the run goes on.
TEST_F(BatchProgram, UnknownVectorLevelIsIgnoredWithOneLine)
{
    const ProgramResult r = Run("OSTREVIM_SIMD=avx9000", "--markers '" OSTREVIM_MARKER_DIR "' --detections - '" OSTREVIM_MARKER_DIR "/pat1.png'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("OSTREVIM_SIMD=avx9000: not avx512, avx2, sse2 or plain; ignored\n", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("OSTREVIM_SIMD", 1), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"frame\":0"), std::string::npos) << r.out;
}
