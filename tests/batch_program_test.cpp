// The built ostrevim-batch program run as a user runs it: what reaches the
// terminal, with no display and the libraries' own logging left on.
#include "test_video.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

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

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A video long enough to be interrupted: the three shipped markers drifting
// over a grey table.
void WriteMarkerVideo(const std::string& path, int frames)
{
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(640, 480));
    ASSERT_TRUE(writer.isOpened());
    std::vector<cv::Mat> patterns;
    for (const char* file : {"pat1.png", "pat2.png", "pat3.png"}) {
        cv::Mat pattern = cv::imread(std::string(OSTREVIM_MARKER_DIR) + "/" + file, cv::IMREAD_COLOR);
        ASSERT_FALSE(pattern.empty()) << file;
        cv::resize(pattern, pattern, cv::Size(100, 100));
        cv::copyMakeBorder(pattern, pattern, 20, 20, 20, 20, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
        cv::copyMakeBorder(pattern, pattern, 16, 16, 16, 16, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
        patterns.push_back(pattern);
    }
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(90, 100, 110));
        for (size_t k = 0; k < patterns.size(); ++k)
            patterns[k].copyTo(frame(cv::Rect(20 + 210 * static_cast<int>(k), 60 + (i % 40) * 4, 172, 172)));
        writer.write(frame);
    }
}

class BatchProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("ostrevim_program_") + info->name() + "_" + std::to_string(::getpid()));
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

    // Starts the program in the test folder, its output going to out.txt and
    // err.txt, and gives its process id.
    pid_t Start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{OSTREVIM_BATCH_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(126);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(BatchProgram, VersionIsAnswered)
{
    const ProgramResult r = Run("", "--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("ostrevim-batch ") + OSTREVIM_VERSION +
                         "\nCopyright 2026 The Ostrevim developers. Released under the MIT licence.\n");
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
    EXPECT_EQ(r.err, "ostrevim-batch: cut.mp4: is not a readable video (damaged, cut short, or of a kind that cannot be decoded)\n");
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

// Ctrl-C (or a polite kill) mid-run: the frame in hand is finished, then the
// video is closed and the detections end with whole lines for exactly the
// frames in it.
TEST_F(BatchProgram, InterruptedRunLeavesAPlayableVideoAndDetectionsOfTheSameFrames)
{
    constexpr int kFrames = 1500;
    WriteMarkerVideo((dir_ / "in.avi").string(), kFrames);
    const struct {
        int signal;
        const char* output;
    } cases[] = {{SIGINT, "out.mp4"}, {SIGINT, "out.avi"}, {SIGTERM, "out.mkv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        fs::remove(dir_ / "det.jsonl");
        const pid_t pid = Start({"--markers", OSTREVIM_MARKER_DIR, "--output", c.output, "--detections", "det.jsonl",
                                 "in.avi"});
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Lines(dir_ / "det.jsonl").size() < 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130);

        const std::string err = Contents(dir_ / "err.txt");
        std::smatch said;
        ASSERT_TRUE(std::regex_search(err, said, std::regex("(^|\\n)stopped after ([0-9]+) frames\\n"))) << err;
        const long frames = std::stol(said[2]);
        EXPECT_GE(frames, 20);
        EXPECT_LT(frames, kFrames) << "not interrupted";

        const std::vector<std::string> lines = Lines(dir_ / "det.jsonl");
        ASSERT_EQ(static_cast<long>(lines.size()), frames);
        EXPECT_EQ(Contents(dir_ / "det.jsonl").back(), '\n');
        for (size_t i = 0; i < lines.size(); ++i) {
            const nlohmann::json line = nlohmann::json::parse(lines[i], nullptr, false);
            ASSERT_FALSE(line.is_discarded()) << "line " << i << ": " << lines[i];
            EXPECT_EQ(line["frame"], i);
        }
        EXPECT_EQ(nlohmann::json::parse(lines.back())["matches"].size(), 3u);
        EXPECT_EQ(ostrevim::CountFrames((dir_ / c.output).string()), frames);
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
        const std::string refusal = "ostrevim-batch: " + name + ": frame 0 is " + std::to_string(c.size.width) + " x " +
                                    std::to_string(c.size.height) +
                                    " pixels; at most 32766 per side can be processed\n";

        const ProgramResult run = Run("", markers + "--detections det.jsonl --output out.png " + name);
        const ProgramResult extraction = Run("", markers + "--extract-patterns patches " + name);
        if (c.taken) {
            EXPECT_EQ(run.status, 0) << name << ": " << run.err;
            EXPECT_EQ(extraction.err, "ostrevim-batch: " + name + ": no square found in frame 0\n");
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
