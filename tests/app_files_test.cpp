// The files and devices the window program looks at by itself: why a source
// did not open, and where the demo video lies.
#include "demo_folder.h"
#include "source_problem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, made before the test body and deleted with its
// contents afterwards.
class AppFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test name and process id together keep apart tests that run at the same time in separate
        // processes.
        dir_ = fs::temp_directory_path() /
               (std::string("ostrevim_app_files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(::getpid()));
        // A leftover folder of the same name could hold files that a test expects to be missing.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before a caller opens the path.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path dir_;
};

}  // namespace

TEST_F(AppFiles, VideoFileThatDidNotOpenIsExplained)
{
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir_ / "missing.avi").string(), "no existe"},
        {dir_.string(), "es una carpeta"},
        {Write("empty.avi", ""), "está vacío"},
        {Write("informe.pdf", "%PDF-1.4 not a video"), "no es un vídeo legible"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoFileProblem(c.path), c.reason) << c.path;
    if (geteuid() != 0) {  // root reads anything
        const std::string locked = Write("locked.avi", "RIFF");
        // The file exists and has content, so permission is the obstacle left. TearDown can still
        // delete it: removal needs write access to the folder, not the file.
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(VideoFileProblem(locked), "no se puede leer (sin permiso)");
    }
}

TEST_F(AppFiles, CameraThatDidNotOpenIsExplained)
{
    EXPECT_EQ(DeviceProblem((dir_ / "video0").string()), "no existe");
    EXPECT_EQ(DeviceProblem(Write("video1", "")), "no es una cámara");
    EXPECT_EQ(DeviceProblem("/dev/null"), "no es una cámara");  // a device, but no video one
    CameraRequest request;
    request.index = 57;
    const SourceProblem problem = CameraProblem(request);
    EXPECT_EQ(problem.source, "/dev/video57");
    // A machine may really have this device, so the expected reason follows what is there.
    EXPECT_EQ(problem.reason, fs::exists("/dev/video57") ? DeviceProblem("/dev/video57") : "no existe");
}

TEST_F(AppFiles, DemoVideoIsFoundBesideTheInstalledProgram)
{
    // The working directory belongs to the whole process and TearDown deletes the folder entered
    // below, so the old one is put back at the end. EXPECT lets the test run on to that step after
    // a failed check.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);  // no demo video here
    const fs::path program = dir_ / "usr" / "bin" / "ostrevim";
    EXPECT_EQ(DemoVideoFolder(program.string()), "");
    Write("usr/share/ostrevim/demo.avi", "RIFF");
    EXPECT_EQ(DemoVideoFolder(program.string()), (dir_ / "usr" / "share" / "ostrevim").string());
    EXPECT_EQ(DemoVideoFolder((dir_ / "usr" / "games" / "ostrevim").string()), "");  // not a PREFIX/bin

    // The working directory holds one: the dialog opens there anyway.
    fs::current_path(dir_ / "usr" / "share" / "ostrevim");
    EXPECT_EQ(DemoVideoFolder(program.string()), "");
    fs::current_path(previous);
}
