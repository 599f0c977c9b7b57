#pragma once

#include "scenes/scene.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace ostrevim {

// One frame of the demo and where its markers were drawn.
struct DemoFrame {
    cv::Mat picture;                          // 640 x 480, BGR
    std::vector<scenes::PlacedMarker> placed;
};

// Frame i of the demo: a textured table, the three printed markers as the
// demo's script places them, mild blur and noise.
DemoFrame RenderDemoFrame(int frame);

// Writes the first frameCount frames of the demo as a Motion-JPEG AVI at 30
// frames per second. Returns false when the file cannot be written.
bool WriteDemoVideo(const std::string& path, int frameCount);

}  // namespace ostrevim
