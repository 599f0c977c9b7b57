// Where both programs look for the marker files.

#include "markers/marker_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace ostrevim;

namespace {

// Makes missing parent folders first; a bare name such as virtual2.jpg has none and lands in the
// working directory. The content is one letter, not a picture, so the tests depend on file names
// and places alone.
void Touch(const fs::path& file)
{
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Runs a check with the working directory in a fresh folder of its own.
class MarkerFolderSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = fs::current_path();
        // The process id keeps test programs running at the same time out of each other's folders.
        // Leftovers under a reused id are removed before the fresh folder is made.
        root_ = fs::temp_directory_path() / ("ostrevim-folder-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "cwd");
        fs::current_path(root_ / "cwd");
    }
    void TearDown() override
    {
        // Steps out of the folder before deleting it, so the process is not left in a directory
        // that no longer exists.
        fs::current_path(saved_);
        fs::remove_all(root_);
    }
    fs::path saved_, root_;
};

}  // namespace

TEST_F(MarkerFolderSearch, FirstMatchWins)
{
    const fs::path prefix = root_ / "prefix";
    const fs::path installed = prefix / "share/ostrevim/markers";
    Touch(installed / "pat1.png");
    // The program in prefix/bin and the markers in prefix/share are tied only by their common
    // prefix.
    const std::string installedProgram = (prefix / "bin/ostrevim").string();
    Touch(installedProgram);
    const std::string strayProgram = (root_ / "elsewhere/ostrevim").string();
    Touch(strayProgram);

    struct Case {
        const char* name;
        std::string requested, program;
        bool markersInCwd;
        std::string path, origin;
    };
    // An empty path stands for the working directory. The first row has matches at every later
    // place as well, so it shows that the request wins.
    const Case cases[] = {
        {"asked for, even if missing", "/no/such/dir", installedProgram, true, "/no/such/dir", "--markers"},
        {"working directory holds a marker file", "", installedProgram, true, "", "working directory"},
        {"installed set beside the prefix", "", installedProgram, false, installed.string(), "installed"},
        {"nothing anywhere: the working directory", "", strayProgram, false, "", "working directory"},
    };
    for (const Case& c : cases) {
        // Each row sets up its own state, as the marker file from the row before is still there.
        if (c.markersInCwd)
            Touch("virtual2.jpg");
        else
            fs::remove("virtual2.jpg");
        const MarkerFolder found = FindMarkerFolder(c.requested, c.program);
        EXPECT_EQ(found.path, c.path) << c.name;
        EXPECT_EQ(found.origin, c.origin) << c.name;
    }
}

TEST_F(MarkerFolderSearch, ProgramInItsBuildFolderUsesTheSourceTree)
{
    // This test program lives in the build folder, as the programs do there.
    const MarkerFolder found = FindMarkerFolder({});
    // The fixture's working directory is empty here, so it cannot match ahead of the source tree.
    EXPECT_EQ(found.origin, "source tree");
    EXPECT_TRUE(HoldsMarkerFiles(found.path));
}
