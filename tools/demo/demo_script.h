#pragma once

#include "scenes/scene.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

constexpr int kDemoWidth = 640;
constexpr int kDemoHeight = 480;
constexpr double kDemoFrameRate = 30.0;
constexpr int kDemoFrameCount = 300;  // 10 s

// One printed marker in one frame of the demo.
struct DemoMarker {
    int slot;  // 1..3
    scenes::MarkerPose pose;
};

// The markers in view in frame i (none in the stretch without markers). Only
// a function of i, so the demo is the same on every machine.
std::vector<DemoMarker> DemoMarkersAt(int frame);

// Whether frame i falls in the stretch with no marker.
bool IsEmptyStretch(int frame);

}  // namespace ostrevim
