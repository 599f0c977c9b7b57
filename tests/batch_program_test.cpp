// The built ostrevim-batch program run as a user runs it: what reaches the
// terminal, with no display and the libraries' own logging left on.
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
