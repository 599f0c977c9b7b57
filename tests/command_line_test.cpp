// The window program's command line, and what the entry does with an
// exception when there is no application object to show it.
#include "application.h"
#include "command_line.h"
#include "display_check.h"
#include "run_recording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace ostrevim;

namespace {

struct Parsed {
    // Empty when the program should go on and open its window; otherwise the status to end with, 0
    // after help or version and 2 after bad arguments. An empty value and 0 are therefore
    // different answers.
    std::optional<int> exitStatus;
    ProgramOptions options;
    std::string out, err;
};

// Takes the arguments without the program's name and puts that in front, where argv[0] is
// expected. String streams stand in for standard output and standard error, so each test can
// compare the two separately.
Parsed Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "ostrevim");
    Parsed parsed;
    std::ostringstream out, err;
    parsed.exitStatus = ParseCommandLine(static_cast<int>(args.size()), args.data(), parsed.options, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

}  // namespace

TEST(CommandLine, NoArgumentsStartsAsDesigned)
{
    const Parsed p = Parse({});
    EXPECT_FALSE(p.exitStatus);
    EXPECT_EQ(p.options.markers, "");
    EXPECT_FALSE(p.options.adaptive);
    EXPECT_FALSE(p.options.realtime);
    EXPECT_FALSE(p.options.steady);
    EXPECT_FALSE(p.options.printStatus);
    EXPECT_EQ(p.options.camera.index, kAnyCamera);
    EXPECT_TRUE(p.options.camera.size.empty());
    EXPECT_EQ(p.out + p.err, "");
}

TEST(CommandLine, EveryOptionReachesTheWindow)
{
    // The folder has to exist, since ParseCommandLine refuses a marker folder that is not there.
    const std::string markers = ::testing::TempDir();
    const Parsed p = Parse({"--markers", markers.c_str(), "--adaptive", "--realtime", "--steady", "--camera", "2",
                            "--camera-size", "1280x720", "--print-status", "--record", "runs/out.mkv"});
    ASSERT_FALSE(p.exitStatus) << p.err;
    EXPECT_EQ(p.options.markers, markers);
    EXPECT_EQ(p.options.record, "runs/out.mkv");
    EXPECT_TRUE(p.options.adaptive);
    EXPECT_TRUE(p.options.realtime);
    EXPECT_TRUE(p.options.steady);
    EXPECT_TRUE(p.options.printStatus);
    EXPECT_EQ(p.options.camera.index, 2);
    EXPECT_EQ(p.options.camera.size, cv::Size(1280, 720));
}

TEST(CommandLine, HelpAndVersionAnswerAndEnd)
{
    const Parsed help = Parse({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // The options are looked for by name only, so the wording of the help can change without
    // breaking this test.
    for (const char* option :
         {"--markers", "--adaptive", "--realtime", "--steady", "--camera", "--camera-size", "--record", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const Parsed version = Parse({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, std::string("ostrevim ") + OSTREVIM_VERSION +
                               "\nCopyright 2026 The Ostrevim developers. Released under the MIT licence.\n");
}

TEST(CommandLine, BadArgumentsEndWithStatus2AndSayWhy)
{
    // Each entry is wrong in one way: an unknown option, a stray word, a value missing, malformed
    // or out of range, one of Qt's own options, or a recording name that is not a plain video file
    // name.
    const std::vector<std::vector<const char*>> cases = {
        {"--no-such-option"}, {"video.avi"},         {"--camera"},           {"--camera", "x"},
        {"--camera", "-1"},   {"--camera-size", "640"}, {"--camera-size", "0x480"}, {"--camera-size", "640x480x3"},
        {"--markers"},        {"-platform", "xcb"},   {"--record"},           {"--record", "out.png"},
        {"--record", "out"},  {"--record", "out%03d.avi"},
    };
    for (const auto& args : cases) {
        const Parsed p = Parse(args);
        EXPECT_EQ(p.exitStatus, 2) << args[0];
        // The complaint goes to the error stream alone; standard output stays empty.
        EXPECT_EQ(p.out, "") << args[0];
        EXPECT_NE(p.err.find("ostrevim: "), std::string::npos) << args[0];
        EXPECT_NE(p.err.find("--help"), std::string::npos) << args[0];
    }
}

// What is wrong is said in the user's terms: a camera number expected, the
// extra words in the order given, and Qt's own options pointed to their
// environment variable.
TEST(CommandLine, BadArgumentsAreExplainedPlainly)
{
    const struct {
        std::vector<const char*> args;
        std::string said;
    } cases[] = {
        {{"--camera", "x"}, "ostrevim: --camera: expected a camera number from 0 to 1023 (N of /dev/videoN), not 'x'\n"},
        {{"--camera", "1024"}, "ostrevim: --camera: expected a camera number from 0 to 1023 (N of /dev/videoN), not '1024'\n"},
        {{"-platform", "offscreen"}, "ostrevim: not expected: -platform offscreen\nQt's own options are not taken; its "
                                     "environment variables are (QT_QPA_PLATFORM=offscreen).\n"},
        {{"one", "two"}, "ostrevim: not expected: one two\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.exitStatus, 2) << c.args[0];
        // The whole text is compared, so anything extra or reordered fails. The closing line is
        // common to these cases and is added here instead of in the table.
        EXPECT_EQ(p.err, c.said + "Run with --help for the options.\n");
    }
    // The upper bound itself is accepted: 1023 passes where 1024 above is refused.
    EXPECT_EQ(Parse({"--camera", "1023"}).options.camera.index, 1023);
}

// A marker folder that is not there is refused by name before any window
// opens, as the batch tool refuses it.
TEST(CommandLine, MissingMarkerFolderIsNamedAndEndsWithStatus2)
{
    // A path that exists without being a folder has to give a different message from one that does
    // not exist. The stream is a temporary, so the file is written and closed before Parse looks
    // at it.
    const std::string file = ::testing::TempDir() + "ostrevim_not_a_folder.txt";
    std::ofstream(file) << "a file, not a folder";
    const struct {
        std::string folder;
        std::string said;
    } cases[] = {{"/no/such/marker folder", "no such marker folder"}, {file, "is not a folder"}};
    for (const auto& c : cases) {
        const Parsed p = Parse({"--markers", c.folder.c_str()});
        EXPECT_EQ(p.exitStatus, 2) << c.folder;
        // Unlike the errors above, this one is not followed by the line about --help.
        EXPECT_EQ(p.err, "ostrevim: " + c.folder + ": " + c.said + "\n");
    }
    std::remove(file.c_str());
}

// Run 1 keeps the name as given. Later numbers go before the last dot of the file name, so the
// dots in the folder v1.2 and in take.one are left alone.
TEST(RecordingPath, EveryRunAfterTheFirstIsNumbered)
{
    EXPECT_EQ(RecordingPath("out.avi", 1), "out.avi");
    EXPECT_EQ(RecordingPath("out.avi", 2), "out-2.avi");
    EXPECT_EQ(RecordingPath("runs/v1.2/take.one.mkv", 13), "runs/v1.2/take.one-13.mkv");
}

// Without a display the window cannot open; only the platforms that need
// one and lack it are refused beforehand (Qt is left to try the rest).
TEST(MissingDisplay, OnlyWhenThePlatformNeedsADisplayThatIsNotSet)
{
    // A null pointer is an unset variable, and an empty string counts the same. The xcb platform
    // needs the X11 display even when a Wayland one is set, and still does with parameters after a
    // colon. A list with an alternative, such as xcb;offscreen, is not refused.
    const struct {
        const char* platform;
        const char* x11;
        const char* wayland;
        bool missing;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},        {"", "", "", true},
        {nullptr, ":0", nullptr, false},          {nullptr, nullptr, "wayland-0", false},
        {"xcb", nullptr, nullptr, true},          {"xcb", nullptr, "wayland-0", true},
        {"xcb", ":1", nullptr, false},            {"xcb:nograb", nullptr, nullptr, true},
        {"offscreen", nullptr, nullptr, false},   {"wayland", nullptr, nullptr, false},
        {"xcb;offscreen", nullptr, nullptr, false}, {"minimal", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> why = MissingDisplay(c.platform, c.x11, c.wayland);
        // A null char pointer must not be streamed, so unset values are replaced by a printable
        // text.
        EXPECT_EQ(why.has_value(), c.missing) << (c.platform ? c.platform : "(unset)") << " " << (c.x11 ? c.x11 : "-");
        if (why) {
            // Whatever the reason, the message has to point to the batch tool.
            EXPECT_NE(NoDisplayMessage(*why).find("ostrevim-batch --output"), std::string::npos);
        }
    }
}

// ShowCurrentException takes no argument and works on the exception being handled, so it has to be
// called from inside a catch block. This program creates no application object, which is the case
// under test.
TEST(EntryException, WithoutAnApplicationObjectGoesToStandardError)
{
    std::ostringstream errors;
    std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
    try {
        throw std::runtime_error("sin pantalla");
    } catch (...) {
        ShowCurrentException();
    }
    std::cerr.rdbuf(old);
    EXPECT_EQ(errors.str(), "ostrevim: sin pantalla\n");
}
