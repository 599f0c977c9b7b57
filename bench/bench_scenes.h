#pragma once

#include <opencv2/core.hpp>

namespace ostrevim::bench {

// One benchmark scene: the same textured background, clutter and marker poses,
// once with our printed markers and once with ArUco markers of the same
// printed size in their place.
struct BenchScene {
    cv::Mat ours;
    cv::Mat aruco;
};

// Built on first use and kept for the run.
const BenchScene& SceneFor(cv::Size size, int markers);

// Loads the shipped marker set into Markers().
void LoadBenchMarkers();

}  // namespace ostrevim::bench
