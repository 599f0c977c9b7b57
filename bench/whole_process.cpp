// The whole-process comparison's other half: renders the videos both sides
// read, and runs OpenCV's ArUco detector over a video as a program of its own,
// so that both are timed as users meet them, decoding included.
//
//   ostrevim-whole render WxH FRAMES DIR   writes DIR/ours.avi and DIR/aruco.avi
//   ostrevim-whole render-hand-held WxH FRAMES DIR   the same from the hand-held sequence
//   ostrevim-whole aruco [--aruco3] VIDEO  decodes and detects every frame
//   ostrevim-whole decode VIDEO            decodes every frame only

#include "aruco_twin.h"
#include "scenes/scene.h"
#include "scenes/sequences.h"

#include <opencv2/aruco.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrevim::bench {
namespace {

constexpr std::uint64_t kSeed = 17;
constexpr double kFrameRate = 30.0;
constexpr const char* kPhotos = "/usr/share/doc/opencv-doc/examples/data";

// A real photograph behind the markers, cropped to fill the frame; the
// textured background when Debian's opencv-doc is not installed.
cv::Mat PhotoBackground(cv::Size size)
{
    const cv::Mat photo = cv::imread(std::string(kPhotos) + "/home.jpg", cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "no photograph in %s (apt-get install opencv-doc): textured background instead\n", kPhotos);
        return scenes::MakeBackground(size, kSeed);
    }
    const double scale = std::max(double(size.width) / photo.cols, double(size.height) / photo.rows);
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    const cv::Rect crop((scaled.cols - size.width) / 2, (scaled.rows - size.height) / 2, size.width, size.height);
    return scaled(crop).clone();
}

// Marker i at frame n: drifting along its own loop, turning and tilting, a
// fifth of the frame's height across.
scenes::MarkerPose PoseAt(cv::Size size, int i, int n)
{
    const double t = n / kFrameRate, phase = 2.1 * i;
    scenes::MarkerPose pose;
    pose.centre = {static_cast<float>(size.width * (0.2 + 0.3 * i + 0.08 * std::sin(0.7 * t + phase))),
                   static_cast<float>(size.height * (0.5 + 0.25 * std::sin(0.5 * t + phase)))};
    pose.width = size.height * 0.2f;
    pose.angle = static_cast<float>(40.0 * i + 25.0 * t);
    pose.tiltX = static_cast<float>(20.0 * std::sin(0.9 * t + phase));
    pose.tiltY = static_cast<float>(20.0 * std::cos(0.6 * t + phase));
    pose.focal = static_cast<float>(size.width);
    return pose;
}

int Render(cv::Size size, int frames, const std::string& dir)
{
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const cv::Mat background = PhotoBackground(size);
    const int fourcc = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    cv::VideoWriter ours(dir + "/ours.avi", fourcc, kFrameRate, size), aruco(dir + "/aruco.avi", fourcc, kFrameRate, size);
    if (!ours.isOpened() || !aruco.isOpened()) {
        std::fprintf(stderr, "%s: cannot write the videos\n", dir.c_str());
        return 1;
    }
    for (int n = 0; n < frames; ++n) {
        cv::Mat a = background.clone(), b = background.clone();
        for (int i = 0; i < 3; ++i) {
            const scenes::MarkerPose pose = PoseAt(size, i, n);
            scenes::PlaceMarker(a, i + 1, pose);
            scenes::PlaceSheetAt(b, ArucoField(i), scenes::BorderCorners(pose), kArucoLayout);
        }
        scenes::Degrade(a, 0.8, 3.0, kSeed + n);
        scenes::Degrade(b, 0.8, 3.0, kSeed + n);
        ours.write(a);
        aruco.write(b);
    }
    return 0;
}

// The hand-held sequence (shake, a finger over a marker, a quick turn that
// loses the markers for a while), so that the steady mode is timed where its
// flow runs. The window starts just before the finger and takes in the turn.
// The sequence is drawn at its own size without focus blur or noise, scaled
// to the frame size, then softened and given the same noise as the other video
// (the sequence's dim-room noise would weigh on ArUco's thresholding more than
// on anything else).
int RenderHandHeld(cv::Size size, int frames, const std::string& dir)
{
    using scenes::SequenceKind;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const int length = scenes::SequenceLength(SequenceKind::HandHeld);
    frames = std::min(frames, length);
    const int first = std::min(230, length - frames);
    const cv::Mat photo = cv::imread(std::string(kPhotos) + "/home.jpg", cv::IMREAD_COLOR);
    scenes::SequenceArt ours, aruco;
    ours.background = aruco.background = photo;
    ours.look.focusBlur = ours.look.noise = 0.0;
    aruco.look = ours.look;
    aruco.field = [](size_t, int slot) { return ArucoField(slot - 1); };
    aruco.layout = kArucoLayout;
    const std::array<scenes::Sequence, 2> sequences{scenes::Sequence(SequenceKind::HandHeld, kSeed, ours),
                                                    scenes::Sequence(SequenceKind::HandHeld, kSeed, aruco)};
    const int fourcc = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    std::array<cv::VideoWriter, 2> writers{cv::VideoWriter(dir + "/ours.avi", fourcc, kFrameRate, size),
                                           cv::VideoWriter(dir + "/aruco.avi", fourcc, kFrameRate, size)};
    if (!writers[0].isOpened() || !writers[1].isOpened()) {
        std::fprintf(stderr, "%s: cannot write the videos\n", dir.c_str());
        return 1;
    }
    constexpr int kChunk = 8;
    for (int start = 0; start < frames; start += kChunk) {
        const int count = std::min(kChunk, frames - start);
        std::vector<cv::Mat> drawn(2 * count);
        cv::parallel_for_(cv::Range(0, 2 * count), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i) {
                const int n = first + start + i / 2;
                cv::Mat frame = sequences[i % 2].Frame(n).frame;
                if (frame.size() != size)
                    cv::resize(frame, frame, size, 0.0, 0.0, cv::INTER_LINEAR);
                scenes::Degrade(frame, 1.0, 3.0, kSeed + n);
                drawn[i] = frame;
            }
        });
        for (int i = 0; i < 2 * count; ++i)
            writers[i % 2].write(drawn[i]);
    }
    return 0;
}

// As a user's program would: one frame buffer, the detector's parameters made once.
int Detect(const std::string& path, bool detect, bool aruco3)
{
    cv::VideoCapture capture(path);
    if (!capture.isOpened()) {
        std::fprintf(stderr, "%s: cannot open\n", path.c_str());
        return 1;
    }
    const cv::Ptr<cv::aruco::Dictionary> dictionary = ArucoDictionary();
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    parameters->useAruco3Detection = aruco3;
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    long frames = 0, found = 0;
    cv::Mat frame;
    while (capture.read(frame)) {
        if (detect) {
            cv::aruco::detectMarkers(frame, dictionary, corners, ids, parameters);
            found += static_cast<long>(ids.size());
        }
        ++frames;
    }
    std::printf("%ld frames, %ld markers\n", frames, found);
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: ostrevim-whole render|render-hand-held WxH FRAMES DIR | aruco [--aruco3] VIDEO | decode VIDEO\n");
    return 2;
}

}  // namespace
}  // namespace ostrevim::bench

int main(int argc, char** argv)
{
    using namespace ostrevim::bench;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && (args[0] == "render" || args[0] == "render-hand-held")) {
        int w = 0, h = 0;
        if (std::sscanf(args[1].c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
            return Usage();
        const cv::Size size(w, h);
        return args[0] == "render" ? Render(size, std::stoi(args[2]), args[3])
                                   : RenderHandHeld(size, std::stoi(args[2]), args[3]);
    }
    if (args.size() == 2 && args[0] == "decode")
        return Detect(args[1], false, false);
    if (args.size() == 2 && args[0] == "aruco")
        return Detect(args[1], true, false);
    if (args.size() == 3 && args[0] == "aruco" && args[1] == "--aruco3")
        return Detect(args[2], true, true);
    return Usage();
}
