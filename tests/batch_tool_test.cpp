/*
 * Runs the batch command in-process and checks its exit status, its messages and the files it
 * leaves. A BatchTool test builds its inputs in the fixture's own folder, passes command-line
 * arguments to RunTool, then reads back the captured streams and whatever was written. The
 * expected status is 2 for bad arguments, 1 for an input, output or marker folder that cannot
 * serve, and 0 otherwise, even for a video that breaks off early. The signal test stands apart: it
 * raises real signals in child processes, as the second one has to kill the process it reaches.
 */
#include "batch_test_support.h"
#include "scenes/marker_art.h"
#include "scenes/scene.h"
#include "see_through_gif.h"
#include "test_video.h"
#include "stop_signals.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

// Adds writers of input files to the per-test folder. The names they take are relative to that
// folder, because both go through Path.
class BatchTool : public TempFolderTest {
protected:
    // A short Motion-JPEG video of plain moving bars.
    std::string WriteVideo(const std::string& name, int frames)
    {
        const std::string path = Path(name);
        // The file is finished when the writer is destroyed on return, so the caller gets the path
        // of a complete video.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(160, 120));
        for (int i = 0; i < frames; ++i) {
            // Mat takes rows first and Size takes width first: 120, 160 here is the same frame
            // size as Size(160, 120) above, which the writer was opened with.
            cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(40, 90, 160));
            // The bar moves 4 pixels a frame. In the longest video made here, 20 frames, it starts
            // at x = 76 at the end and covers up to 105, still inside the 160 columns.
            cv::rectangle(frame, cv::Rect(4 * i, 30, 30, 60), cv::Scalar(255, 255, 255), cv::FILLED);
            writer.write(frame);
        }
        return path;
    }

    void WriteText(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the bytes as given, which the cut video below relies on. The temporary
        // stream closes at the end of the statement, so the file can be read at once.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
};

// This must be an absolute path: SummaryNamesTheMarkerFolderFound still uses it after changing the
// working directory.
std::string MarkerDir() { return OSTREVIM_MARKER_DIR; }

std::string Contents(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not a failure.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(BatchTool, BadArgumentsGiveUsageAndStatus2)
{
    // The option takes o.avi as its value, so nothing is left over to be the INPUT.
    const CommandResult r = RunTool({"--output", "o.avi"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ostrevim-batch: no INPUT given"), std::string::npos);
    EXPECT_NE(r.err.find("usage: ostrevim-batch"), std::string::npos);

    // Help that was asked for is a result, so it is looked for on standard output; after a mistake
    // the same usage text goes to standard error.
    const CommandResult help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: ostrevim-batch"), std::string::npos);

    const CommandResult version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so an extra or missing line fails here.
    EXPECT_EQ(version.out, std::string("ostrevim-batch ") + OSTREVIM_VERSION +
                               "\nCopyright 2026 The Ostrevim developers. Released under the MIT licence.\n");
}

TEST_F(BatchTool, UnreadableInputGivesStatus1NamingTheFile)
{
    WriteText("notes.avi", "not a video at all");
    WriteText("notes.png", "not an image either");
    // One name that does not exist, two files whose contents do not match their extension, and a
    // numbered sequence in a folder that does not exist.
    for (const std::string& input : {Path("missing.avi"), Path("notes.avi"), Path("notes.png"), Path("none/%04d.png")}) {
        const CommandResult r = RunTool({"--markers", MarkerDir(), "--quiet", input});
        EXPECT_EQ(r.status, 1) << input;
        // Told as a bad argument is, with the tool's name first.
        EXPECT_EQ(r.err.rfind("ostrevim-batch: " + input + ": ", 0), 0u) << r.err;
    }
}

TEST_F(BatchTool, RefusesToWriteOverItsInputUnderAnySpelling)
{
    const std::string input = WriteVideo("in.avi", 3);
    // The folder has to exist, or the system could not resolve sub/../in.avi to the input.
    fs::create_directories(dir_ / "sub");
    fs::create_symlink(input, dir_ / "link.avi");
    const std::string before = Contents(input);
    // All four name the same file, but only the first is the same string as the input, so
    // comparing the text of the paths would miss the other three.
    for (const std::string& output : {input, Path("sub/../in.avi"), Path("./in.avi"), Path("link.avi")}) {
        for (const char* option : {"--output", "--detections"}) {
            const CommandResult r = RunTool({"--markers", MarkerDir(), option, output, input});
            EXPECT_EQ(r.status, 1) << option << " " << output;
            EXPECT_NE(r.err.find(output + ": refusing to write over the input"), std::string::npos) << r.err;
        }
    }
    // The status and message alone would not show a file that was emptied before the refusal,
    // hence the comparison of its bytes.
    EXPECT_EQ(Contents(input), before);
}

// The README's own example, --output out/%04d.png, used to fail when out/ was missing.
TEST_F(BatchTool, MissingOutputFoldersAreMade)
{
    const std::string input = WriteVideo("in.avi", 3);
    // The written list holds files that must exist after the run; for numbered output the first
    // and the last are enough.
    struct Case {
        const char* option;
        std::string path;
        std::vector<std::string> written;
    };
    // Frame numbers start at 0, so 3 frames end at 0002. In the third case the number is part of a
    // folder name, so each frame needs a folder of its own.
    const std::vector<Case> cases = {
        {"--output", Path("new/video/out.avi"), {Path("new/video/out.avi")}},
        {"--output", Path("new/seq/%04d.png"), {Path("new/seq/0000.png"), Path("new/seq/0002.png")}},
        {"--output", Path("new/per frame/%02d/f.png"), {Path("new/per frame/00/f.png"), Path("new/per frame/02/f.png")}},
        {"--detections", Path("new/det/det.jsonl"), {Path("new/det/det.jsonl")}},
    };
    for (const Case& c : cases) {
        const CommandResult r = RunTool({"--markers", MarkerDir(), c.option, c.path, input});
        EXPECT_EQ(r.status, 0) << c.path << "\n" << r.err;
        for (const std::string& file : c.written)
            EXPECT_TRUE(fs::exists(file)) << file;
    }
    // A file that exists may still be unreadable or short, so the frames of the video are counted
    // as well.
    EXPECT_EQ(CountFrames(Path("new/video/out.avi")), 3);
}

TEST_F(BatchTool, OutputThatCannotBeWrittenSaysWhy)
{
    const std::string input = WriteVideo("in.avi", 3);
    // No folder can be made at or below a plain file, which is what the first three cases ask for.
    WriteText("plain", "a file where a folder would have to be");
    fs::create_directories(Path("taken.avi"));
    struct Case {
        const char* option;
        std::string path;
        std::string message;
    };
    // For a numbered output the message names the file of the first frame, 000.png, and not the
    // pattern. Some messages are given only up to the point where the system's reason follows.
    const std::vector<Case> cases = {
        {"--output", Path("plain/out.avi"), Path("plain/out.avi") + ": cannot create the folder " + Path("plain") +
                                                ": Not a directory"},
        {"--output", Path("plain/%03d.png"), Path("plain/000.png") + ": cannot create the folder " + Path("plain")},
        {"--detections", Path("plain/sub/det.jsonl"), Path("plain/sub/det.jsonl") + ": cannot create the folder"},
        {"--output", Path("taken.avi"), Path("taken.avi") + ": cannot be written: it is a folder"},
    };
    for (const Case& c : cases) {
        const CommandResult r = RunTool({"--markers", MarkerDir(), c.option, c.path, input});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_NE(r.err.find("ostrevim-batch: " + c.message), std::string::npos) << r.err;
    }
    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directories(Path("locked"));
        // Without write permission the folder can be entered and listed, but no file can be
        // created in it.
        fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        const CommandResult r = RunTool({"--markers", MarkerDir(), "--output", Path("locked/%03d.png"), input});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
        // Gives write permission back so that TearDown can remove the folder whatever it holds.
        // The checks above are EXPECTs, which go on after a failure, so this line is still
        // reached.
        fs::permissions(Path("locked"), fs::perms::owner_all);
    }
}

// A mistyped --markers used to run the whole input matching nothing and exit 0.
TEST_F(BatchTool, MarkerFolderThatCannotServeIsAnError)
{
    const std::string input = WriteVideo("in.avi", 4);
    WriteText("a file", "x");
    fs::create_directories(Path("empty"));
    fs::create_directories(Path("pictures only"));
    // These are the pictures shown over markers, without any pat file. The folder is not empty,
    // yet it has no pattern to search for.
    for (const char* file : {"virtual1.bmp", "virtual2.jpg", "virtual3.bmp"})
        fs::copy_file(fs::path(MarkerDir()) / file, Path("pictures only/") + file);
    struct Case {
        std::string markers;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Path("nonexistent"), Path("nonexistent") + ": no such marker folder"},
        {Path("a file"), Path("a file") + ": is not a folder"},
        {Path("empty"), "no usable marker pattern in " + Path("empty") + " (--markers)"},
        {Path("pictures only"), "no usable marker pattern in " + Path("pictures only")},
    };
    for (const Case& c : cases) {
        // Marker files are needed both to process a video and to print the sheet, so each bad
        // folder is tried with both commands. The sheet needs no input.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"--output", Path("out.avi"), input},
              std::vector<std::string>{"--print-sheet", Path("sheet.pdf")}}) {
            std::vector<std::string> arguments = {"--markers", c.markers};
            arguments.insert(arguments.end(), command.begin(), command.end());
            const CommandResult r = RunTool(arguments);
            EXPECT_EQ(r.status, 1) << c.markers << " " << command[0];
            EXPECT_NE(r.err.find("ostrevim-batch: " + c.message), std::string::npos) << r.err;
            // A refused run must leave no output behind. The cases share these two names, so a
            // file left by one of them would fail the later ones too.
            EXPECT_FALSE(fs::exists(Path("out.avi")));
            EXPECT_FALSE(fs::exists(Path("sheet.pdf")));
        }
    }
}

TEST_F(BatchTool, PartlyUsableMarkerSetIsReportedAndTheRunGoesOn)
{
    const std::string input = WriteVideo("in.avi", 4);
    fs::create_directories(Path("m"));
    // The pattern is copied without virtual1.bmp, the picture that goes with it.
    fs::copy_file(fs::path(MarkerDir()) / "pat1.png", Path("m/pat1.png"));
    const CommandResult r = RunTool({"--markers", Path("m"), "--output", Path("out.avi"), input});
    EXPECT_EQ(r.status, 0) << r.err;
    // A folder of pat1.png alone is a set of one marker, without its picture.
    EXPECT_NE(r.err.find("virtual1.bmp: cannot be opened"), std::string::npos) << r.err;
    // Only the missing picture of a pattern that is there gets reported; a pattern that is absent
    // just makes the set smaller.
    EXPECT_EQ(r.err.find("pat2.png"), std::string::npos) << r.err;
    // Slot 1 had 0 matches, and the semicolon right after the count ends the list, so no other
    // slot is counted.
    EXPECT_NE(r.err.find("4 frames; matches: slot 1 0;"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("markers from " + Path("m") + " (--markers)"), std::string::npos) << r.err;
    EXPECT_EQ(CountFrames(Path("out.avi")), 4);
}

// Without --markers the shared search decides, and the summary says where it looked.
TEST_F(BatchTool, SummaryNamesTheMarkerFolderFound)
{
    const std::string input = WriteVideo("in.avi", 1);
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the checks and before TearDown removes the folder it points to.
    const fs::path saved = fs::current_path();
    fs::create_directories(Path("empty"));
    fs::current_path(Path("empty"));
    // This test program lives in the build folder: the source tree's set serves.
    const CommandResult fromBuild = RunTool({input});
    // The relative target lands in the folder named empty, now the working directory. One pattern
    // there is enough for the second run to prefer it to the source tree.
    fs::copy_file(fs::path(MarkerDir()) / "pat2.png", "pat2.png");
    const CommandResult fromHere = RunTool({input});
    fs::current_path(saved);
    EXPECT_EQ(fromBuild.status, 0) << fromBuild.err;
    EXPECT_NE(fromBuild.err.find("1 frame; matches:"), std::string::npos) << fromBuild.err;
    // The summary prints a normalised path, so MarkerDir() is normalised too before the two are
    // compared.
    EXPECT_NE(fromBuild.err.find("markers from " + fs::path(MarkerDir()).lexically_normal().string() + " (source tree)"),
              std::string::npos)
        << fromBuild.err;
    EXPECT_EQ(fromHere.status, 0) << fromHere.err;
    EXPECT_NE(fromHere.err.find("markers from " + Path("empty") + " (working directory)"), std::string::npos)
        << fromHere.err;
}

// A see-through GIF over a marker: the printed field shows through its
// clear hole, the rest is the GIF's first frame.
TEST_F(BatchTool, SeeThroughGifLetsTheFieldShow)
{
    fs::create_directories(Path("m"));
    // WriteMarkerFiles returns the error as text, and an empty text means success.
    ASSERT_EQ(scenes::WriteMarkerFiles(Path("m")), "");
    // The bitmap has to go, so that the GIF is the one picture for slot 1.
    fs::remove(Path("m/virtual1.bmp"));
    WriteSeeThroughGif(Path("m"), "virtual1.gif", true);
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(60));
    scenes::MarkerPose pose;
    pose.centre = {320, 240};
    pose.width = 240;
    // PlaceMarker draws into frame and returns the corners of the field. The frame is saved only
    // afterwards, and the checks below read their expected colours from it.
    const scenes::Quad field = scenes::PlaceMarker(frame, 1, pose).field;
    cv::imwrite(Path("in.png"), frame);
    // PNG is lossless on both sides, so pixels can be compared for equality without a tolerance.
    const CommandResult r = RunTool({"--markers", Path("m"), "--output", Path("out.png"), Path("in.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("1 frame; matches: slot 1 1,"), std::string::npos) << r.err;
    const cv::Mat out = cv::imread(Path("out.png"));
    // Field points at shares (u, v) of its sides, from its top left corner.
    const auto at = [&](float u, float v) {
        // u runs towards field[3] and v towards field[1]. For example (0.1, 0.9) lies a tenth of
        // the way to field[3] and nine tenths of the way to field[1], so close to the latter
        // corner.
        const cv::Point2f p = field[0] + u * (field[3] - field[0]) + v * (field[1] - field[0]);
        return cv::Point(cvRound(p.x), cvRound(p.y));
    };
    // Points near the middle fall in the clear hole, where the output must equal the input.
    for (const cv::Point p : {at(0.5f, 0.5f), at(0.45f, 0.4f), at(0.55f, 0.6f)})
        EXPECT_EQ(out.at<cv::Vec3b>(p), frame.at<cv::Vec3b>(p)) << p;
    // Points near the corners lie outside the hole and must have the exact colour of the first GIF
    // frame.
    for (const cv::Point p : {at(0.1f, 0.1f), at(0.9f, 0.9f), at(0.1f, 0.9f)})
        EXPECT_EQ(out.at<cv::Vec3b>(p), kGifColours[0]) << p;
}

TEST_F(BatchTool, VideoThatEndsEarlyKeepsWhatWasProcessed)
{
    const std::string whole = WriteVideo("whole.avi", 20);
    // Cut the file in the middle of its frames: the header still announces 20.
    const std::string bytes = Contents(whole);
    // Half of the bytes keep the header and the first frames.
    WriteText("cut.avi", bytes.substr(0, bytes.size() / 2));
    const CommandResult r = RunTool(
        {"--markers", MarkerDir(), "--output", Path("out.avi"), "--detections", Path("det.jsonl"), Path("cut.avi")});
    // A video that breaks off still counts as a success; the message tells of the shortfall.
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find("stopped after ");
    // This has to be an ASSERT: npos + 14 would wrap round to 13, and the number would be read
    // from the wrong place.
    ASSERT_NE(at, std::string::npos) << r.err;
    // The text searched for is 14 characters long, so the number starts there, and stol stops at
    // the space after it.
    const long done = std::stol(r.err.substr(at + 14));
    // How many frames fit in half the file depends on their encoded sizes, so only the range is
    // fixed.
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 20);
    EXPECT_NE(r.err.find(" of 20 frames"), std::string::npos) << r.err;
    EXPECT_EQ(CountFrames(Path("out.avi")), done);
    std::ifstream det(Path("det.jsonl"));
    long lines = 0;
    for (std::string line; std::getline(det, line);)
        ++lines;
    // There is one line per processed frame, so the detections and the video agree with the count
    // in the message.
    EXPECT_EQ(lines, done);
}

// The first SIGINT or SIGTERM only asks to stop; the second ends the process
// as the signal does; one ignored from the start stays ignored; the earlier
// handling comes back afterwards.
TEST(StopOnSignals, FirstAsksSecondEndsIgnoredStaysIgnored)
{
    // In this style the child process starts the test program afresh instead of carrying on from a
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGINT, SIGTERM}) {
        // Exit code 1 means the first signal was not noted, 2 that the second did not end the
        // process. KilledBySignal accepts neither, only death by the signal itself.
        EXPECT_EXIT(
            {
                const StopOnSignals stop;
                raise(signal);
                if (!stop.Requested())
                    _exit(1);
                raise(signal);
                _exit(2);
            },
            ::testing::KilledBySignal(signal), "stopping after the frame in hand");
        // With the signal ignored beforehand, raising it must not even count as a request, or the
        // child exits with 1. Then default handling is set and a StopOnSignals comes and goes; had
        // its handler stayed behind, the last raise would be survived and the child would exit
        // with 2.
        EXPECT_EXIT(
            {
                std::signal(signal, SIG_IGN);
                {
                    const StopOnSignals stop;
                    raise(signal);
                    if (stop.Requested())
                        _exit(1);
                }
                std::signal(signal, SIG_DFL);
                { const StopOnSignals stop; }
                raise(signal);
                _exit(2);
            },
            ::testing::KilledBySignal(signal), "");
    }
}
