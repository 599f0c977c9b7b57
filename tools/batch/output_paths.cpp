/*
 * Finds out whether a file can be written, both before work starts and after a write has failed.
 * PrepareOutputPath creates the missing folders and then asks Obstacle; WriteFailure asks the same
 * question again to explain a failure.
 */
#include "output_paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

// Why path cannot be written, or "" when nothing can be seen against it.
std::string Obstacle(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    // A bare name such as "out.png" has no parent and belongs to the current folder.
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return "the folder " + folder.string() + " does not exist";
    if (fs::is_directory(path, error))
        return "it is a folder";
    // Creating a file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder.string() + ": " + std::strerror(errno);
    // An existing file needs write permission of its own, even in a writable folder.
    if (fs::exists(path, error) && ::access(path.c_str(), W_OK) != 0)
        return std::strerror(errno);
    return {};
}

}  // namespace

bool PrepareOutputPath(const std::string& path, std::string* problem)
{
    const fs::path parent = fs::path(path).parent_path();
    std::error_code error;
    if (!parent.empty() && !fs::is_directory(parent, error)) {
        fs::create_directories(parent, error);
        if (error) {
            *problem = path + ": cannot create the folder " + parent.string() + ": " + error.message();
            return false;
        }
    }
    const std::string obstacle = Obstacle(path);
    if (!obstacle.empty()) {
        *problem = path + ": cannot be written: " + obstacle;
        return false;
    }
    return true;
}

std::string WriteFailure(const std::string& path)
{
    // What changed since the first check, such as a removed folder, is named; with no obstacle
    // left to see, a full disk is offered as the likely cause.
    const std::string obstacle = Obstacle(path);
    return path + ": cannot be written: " + (obstacle.empty() ? "writing failed (is the disk full?)" : obstacle);
}

}  // namespace ostrevim
