#pragma once

#include <string>

namespace ostrevim {

// The second demo, `demo-mano.avi`: a hand-held camera over the three
// printed markers, a hand that reaches in, rests on a marker and leaves, and
// a pen that crosses another (the scene library's in-front sequence, in a
// room a little brighter than the dim webcam's), 960 x 540 at 30 frames per
// second, Motion-JPEG. Returns false when the file cannot be written.
bool WriteHandDemoVideo(const std::string& path);

}  // namespace ostrevim
