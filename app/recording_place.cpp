/*
 * Chooses the file a recording goes to and makes its folder. Both naming functions end in
 * FreeRecordingPath, which steps through the numbered names of RecordingPath; the file itself is
 * not created here.
 */
#include "recording_place.h"

#include "run_recording.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

std::string WhyNoFolder(const std::error_code& error)
{
    switch (error.value()) {
    case EACCES:
    case EPERM:
        return "no hay permiso";
    case EROFS:
        return "el disco es de solo lectura";
    case ENOSPC:
        return "el disco está lleno";
    case ENOTDIR:
    case EEXIST:
        return "en su lugar hay un archivo";
    case ENAMETOOLONG:
        return "el nombre es demasiado largo";
    default:
        return error.message();
    }
}

}  // namespace

std::string FreeRecordingPath(const std::string& requested)
{
    std::error_code error;
    for (int number = 1;; ++number) {
        const std::string path = RecordingPath(requested, number);
        // symlink_status looks at the link itself, so a dangling link counts as taken. A status
        // that cannot be read counts as not existing, which ends the loop. With out.avi and
        // out-2.avi present the result is out-3.avi.
        if (!fs::exists(fs::symlink_status(path, error)))
            return path;
    }
}

std::string DatedRecordingPath(const std::string& folder, const QDateTime& started)
{
    const std::string name = "ostrevim-" + started.toString("yyyy-MM-dd-HH-mm-ss").toStdString() + ".avi";
    return FreeRecordingPath((fs::path(folder) / name).string());
}

std::string VideosFolder()
{
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)).toStdString();
}

bool MakeRecordingFolder(const std::string& path, std::string* problem)
{
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    // A path without a folder part means the working directory, which needs no making.
    if (folder.empty() || fs::is_directory(folder, error))
        return true;
    fs::create_directories(folder, error);
    if (!error && fs::is_directory(folder, error))
        return true;
    // There can be no folder and yet no error code; this one leads WhyNoFolder to its ENOTDIR text
    // instead of a message for success.
    if (!error)
        error = std::make_error_code(std::errc::not_a_directory);
    *problem = "no se puede crear su carpeta: " + WhyNoFolder(error);
    return false;
}

}  // namespace ostrevim
