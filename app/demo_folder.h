#pragma once

#include <string>

namespace ostrevim {

constexpr const char* kDemoVideo = "demo.avi";

// The folder holding the demo video, where the file dialog opens the first
// time: PREFIX/share/ostrevim for a program installed as PREFIX/bin/NAME,
// the build folder for a program run from it. Empty when the working
// directory holds the video (the dialog opens there anyway) or there is
// none. executable is the running program's path (empty: /proc/self/exe).
std::string DemoVideoFolder(const std::string& executable = {});

}  // namespace ostrevim
