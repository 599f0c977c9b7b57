// The window program's command line, and what the entry does with an
// exception when there is no application object to show it.
#include "application.h"
#include "command_line.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace ostrevim;

namespace {

struct Parsed {
    std::optional<int> exitStatus;
    ProgramOptions options;
    std::string out, err;
};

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
    const Parsed p = Parse({"--markers", "my markers", "--adaptive", "--realtime", "--steady", "--camera", "2",
                            "--camera-size", "1280x720", "--print-status"});
    ASSERT_FALSE(p.exitStatus) << p.err;
    EXPECT_EQ(p.options.markers, "my markers");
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
    for (const char* option :
         {"--markers", "--adaptive", "--realtime", "--steady", "--camera", "--camera-size", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const Parsed version = Parse({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, std::string("ostrevim ") + OSTREVIM_VERSION + "\n");
}

TEST(CommandLine, BadArgumentsEndWithStatus2AndSayWhy)
{
    const std::vector<std::vector<const char*>> cases = {
        {"--no-such-option"}, {"video.avi"},         {"--camera"},           {"--camera", "x"},
        {"--camera", "-1"},   {"--camera-size", "640"}, {"--camera-size", "0x480"}, {"--camera-size", "640x480x3"},
        {"--markers"},        {"-platform", "xcb"},
    };
    for (const auto& args : cases) {
        const Parsed p = Parse(args);
        EXPECT_EQ(p.exitStatus, 2) << args[0];
        EXPECT_EQ(p.out, "") << args[0];
        EXPECT_NE(p.err.find("ostrevim: "), std::string::npos) << args[0];
        EXPECT_NE(p.err.find("--help"), std::string::npos) << args[0];
    }
}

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
