#pragma once

#include "capture_run.h"

#include <string>

namespace ostrevim {

// Why a source could not be opened: the device or file and what went wrong,
// in the window's language ("/dev/video0", "no existe"). OpenCV does not
// say, so the path itself is looked at.
struct SourceProblem {
    std::string source;  // the device or file as given
    std::string reason;
};

// The camera device asked for; for any camera, the first device that looks
// like one (or /dev/video0 when there is none).
SourceProblem CameraProblem(const CameraRequest& request);

// A device node that did not open as a camera: missing, no device, no
// permission, busy with another program, or no camera.
std::string DeviceProblem(const std::string& device);

// A video file that did not open: missing, a folder, unreadable, empty, or
// no video that can be read.
std::string VideoFileProblem(const std::string& path);

}  // namespace ostrevim
