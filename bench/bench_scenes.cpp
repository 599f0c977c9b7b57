/*
 * Builds pairs of synthetic test pictures and keeps them by frame size and marker count. Both
 * pictures of a pair start from one background, take the same poses and get clutter, blur and
 * noise from the same seeds, so the markers are what differs between them. Fixed seeds let a later
 * run build the same scenes.
 */
#include "bench_scenes.h"

#include "aruco_twin.h"
#include "markers/marker_set.h"
#include "scenes/scene.h"

#include <map>
#include <utility>
#include <vector>

namespace ostrevim::bench {
namespace {

using scenes::MarkerPose;

constexpr std::uint64_t kSeed = 2024;
constexpr int kClutter = 6;
constexpr double kBlur = 0.8, kNoise = 3.0;

// Markers on a grid over the frame, each turned and tilted its own way. Three
// markers are about a fifth of the frame's height across, twelve a seventh.
std::vector<MarkerPose> PosesFor(cv::Size size, int markers)
{
    std::vector<MarkerPose> poses;
    // Rows are rounded up: 12 markers give 4 columns and 3 rows, 3 give one row. With 0 the rows
    // are 0 too, but the loop that divides by them does not run.
    const int cols = markers <= 3 ? 3 : 4, rows = (markers + cols - 1) / cols;
    const float width = size.height * (markers <= 3 ? 0.2f : 0.14f);
    cv::RNG rng(kSeed + markers);
    for (int i = 0; i < markers; ++i) {
        MarkerPose pose;
        pose.centre = {(i % cols + 0.5f) * size.width / cols, (i / cols + 0.5f) * size.height / rows};
        pose.width = width;
        pose.angle = rng.uniform(0.f, 360.f);
        pose.tiltX = rng.uniform(-25.f, 25.f);
        pose.tiltY = rng.uniform(-25.f, 25.f);
        pose.focal = static_cast<float>(size.width);
        poses.push_back(pose);
    }
    return poses;
}

cv::Mat Finish(cv::Mat frame)
{
    scenes::AddClutter(frame, kClutter, kSeed + 1);
    scenes::Degrade(frame, kBlur, kNoise, kSeed + 2);
    return frame;
}

BenchScene MakeScene(cv::Size size, int markers)
{
    BenchScene scene{scenes::MakeBackground(size, kSeed), cv::Mat()};
    // Copied before any marker is placed: plain assignment would share the pixels between the two
    // pictures.
    scene.aruco = scene.ours.clone();
    const std::vector<MarkerPose> poses = PosesFor(size, markers);
    for (size_t i = 0; i < poses.size(); ++i) {
        scenes::PlaceMarker(scene.ours, static_cast<int>(i % 3) + 1, poses[i]);
        scenes::PlaceSheetAt(scene.aruco, ArucoField(static_cast<int>(i)), scenes::BorderCorners(poses[i]), kArucoLayout);
    }
    scene.ours = Finish(scene.ours);
    scene.aruco = Finish(scene.aruco);
    return scene;
}

}  // namespace

const BenchScene& SceneFor(cv::Size size, int markers)
{
    static std::map<std::pair<std::pair<int, int>, int>, BenchScene> built;
    // A new key gets an empty scene, which is the sign to build it. Map entries stay where they
    // are as others are added, so the returned reference holds for the run.
    BenchScene& scene = built[{{size.width, size.height}, markers}];
    if (scene.ours.empty())
        scene = MakeScene(size, markers);
    return scene;
}

void LoadBenchMarkers() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }

}  // namespace ostrevim::bench
