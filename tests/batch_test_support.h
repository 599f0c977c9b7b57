#pragma once

#include "batch_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace ostrevim {

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// The batch command run in-process, its two streams captured.
inline CommandResult RunTool(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    BatchStreams streams{out, err, false};
    const int status = RunBatchCommand(arguments, streams);
    return {status, out.str(), err.str()};
}

// A fresh folder per test, removed afterwards. Named after the test and the
// process: CTest runs tests in parallel processes, and other checkouts on the
// machine run the same tests.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("ostrevim_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // RunTool, keeping standard error in err_.
    int RunCaptured(const std::vector<std::string>& arguments)
    {
        const CommandResult r = RunTool(arguments);
        err_ = r.err;
        return r.status;
    }

    std::filesystem::path dir_;
    std::string err_;
};

}  // namespace ostrevim
