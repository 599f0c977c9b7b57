#pragma once

// Time sequences with ground truth: what a cheap webcam in a dim room sees of
// printed markers on a desk, frame after frame. Sensor noise drawn afresh
// every frame, soft focus, mains flicker, and for a hand-held camera shake,
// motion blur, a finger over a marker and a quick turn; and scenes that try
// to fool a tracker: a cross-dissolve to another scene, a marker slid over
// another, hands slid across, a fade to black, a slower camera. Frames are
// made on demand and are the same for the same kind, index and seed.

#include "conditions.h"
#include "scene.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrevim::scenes {

enum class SequenceKind {
    Still,           // fixed camera and markers: only noise and flicker change (300 frames)
    HandHeld,        // shake, motion blur, a finger across a border, a quick turn (600 frames)
    LeaveAndReturn,  // the camera turns until a marker has left the picture, waits, turns back (300 frames)
    InFront,         // a hand-held camera; a hand rests on one marker, a pen crosses another, a hand
                     // covers most of a third, each with its shadow (300 frames)
    DissolveToFootage,   // a hand-held camera; from 2 s the picture cross-dissolves in 10 frames to street
                         // footage (150 frames)
    DissolveToPhoto,     // the same, to a photograph (150 frames)
    SlideOver,           // a marker on its sheet slid over another, wholly covering it, and on (240 frames)
    HandAcross,          // a hand slid across one marker, another across most of a second (180 frames)
    FadeToBlack,         // the light fades to black in 1 s from 2 s, stays out 1 s, comes back (180 frames)
    HandHeld15,          // the hand-held sequence at 15 frames per second (300 frames)
    HandHeld10,          // and at 10 (200 frames)
};

const std::vector<SequenceKind>& AllSequenceKinds();
std::string SequenceName(SequenceKind kind);
int SequenceLength(SequenceKind kind);
// Frames per second: kSequenceFps but for the slower hand-held ones.
double SequenceFps(SequenceKind kind);

constexpr double kSequenceFps = 30.0;
const cv::Size kSequenceSize(1280, 720);

// One marker in one frame, as drawn.
struct SequenceMarker {
    int slot = 0;
    Quad field;    // the pattern's outer corners, pairing order (as PlacedMarker::field)
    Quad border;   // the black border's outer corners, pairing order
    bool inView = false;        // the border lies wholly inside the picture
    bool partlyInView = false;  // some of the border lies inside the picture
    bool covered = false;       // the finger lies over part of the border
    double hidden = 0.0;        // share of the field under something in front (InFront, HandAcross,
                                // HandHeld's finger, SlideOver: the other marker's sheet)
    double shown = 1.0;         // share of the marker's own picture in the frame: less while it dissolves
                                // into another scene, its light's share while it fades to black
};

struct SequenceFrame {
    cv::Mat frame;  // 8-bit BGR
    int index = 0;
    double time = 0.0;  // seconds, index / SequenceFps(kind)
    std::vector<SequenceMarker> markers;  // the same markers in the same order in every frame
    cv::Mat inFront;  // CV_8U, 255 where something lies in front of the desk (InFront, HandAcross, SlideOver,
                      // HandHeld's finger; empty otherwise)
};

// What the camera does to the picture. The defaults are the dim room's
// webcam; Clean() leaves only the geometry (for checking the ground truth).
struct SequenceLook {
    double gain = 0.75;         // dim room: white paper at about 190
    double flicker = 0.05;      // brightness swing from frame to frame, a share of the light
    double rollingBand = 0.03;  // the flicker's bands down the picture, a share of the light
    double focusBlur = 1.3;     // Gaussian sigma, px
    double noise = 8.0;         // grey levels, drawn afresh every frame
    double exposure = 0.6;      // share of the frame time the shutter is open (motion blur)

    static SequenceLook Clean() { return {1.0, 0.0, 0.0, 0.0, 0.0, 0.0}; }
};

// How the markers are printed: our patterns by default; ArUco twins and other
// fields through field and layout. The border's outer corners are the same
// whatever the layout, so twins stand exactly where our markers stand.
struct SequenceArt {
    FieldFor field;  // empty: MakePattern(slot)
    PrintLayout layout;
    cv::Mat background;  // a photograph (BGR) laid on the desk; empty: the textured background
    SequenceLook look;
    // What a cross-dissolve goes to: frames of footage (BGR) at incomingFps,
    // or one photograph. Empty: the library's own, a textured street with
    // figures walking across it (for DissolveToPhoto, without them).
    std::vector<cv::Mat> incoming;
    double incomingFps = 0.0;
};

// A sequence: marker poses, desk and camera path worked out once from the
// seed. Frame() changes nothing, so frames can be made in any order and on
// several threads at once.
class Sequence {
public:
    Sequence(SequenceKind kind, std::uint64_t seed, const SequenceArt& art = {});

    SequenceKind Kind() const { return kind_; }
    int Length() const { return SequenceLength(kind_); }
    double Fps() const { return SequenceFps(kind_); }
    SequenceFrame Frame(int index) const;

    // The camera's homography at time t (seconds): points of the reference
    // picture (the camera at rest, as in every frame of the still sequence)
    // to frame points.
    cv::Matx33d CameraAt(double t) const;

private:
    // One part of the camera's movement about one axis: a steady wave, a
    // step (a turn that stays) or a bump (a jerk that comes back).
    struct Motion {
        enum Shape { Wave, Step, Bump } shape;
        double start;     // s; for a wave its frequency in Hz
        double duration;  // s; for a wave its phase in radians
        double amount;    // degrees (zoom: a share of the focal length)
        double At(double t) const;
    };
    using Axis = std::vector<Motion>;

    struct Finger {
        int marker = -1;                  // the marker it covers, -1: none
        double enter = 0.0, leave = 0.0;  // s: when it starts sliding in, and out
        cv::Point2f base, tip;            // reference-picture points, fully in
        float width = 0.0f;
    };

    // A hand or a pen over the desk: rounded bars in reference-picture
    // points, slid in from `in` (an offset) to rest between restFrom and
    // restTo, then out to `out`.
    struct Bar {
        cv::Point2f base, tip;
        float width;
    };
    struct Occluder {
        bool pen = false;
        std::vector<Bar> bars;
        double enter = 0.0, rest = 0.0, leave = 0.0, gone = 0.0;  // s
        cv::Point2f in, restFrom, restTo, out;
        cv::Point2f OffsetAt(double t) const;
    };

    SequenceKind kind_;
    SequenceKind scene_;  // the kind whose scene it is: HandHeld for the slower hand-held ones
    std::uint64_t seed_;
    SequenceLook look_;
    PrintLayout layout_;
    std::vector<int> slots_;
    std::vector<Quad> borders_;  // reference picture
    std::vector<cv::Mat> fields_;
    cv::Mat desk_;  // the background, reaching some way beyond the reference picture
    Axis yaw_, pitch_, roll_, zoom_;
    Finger finger_;
    std::vector<Occluder> occluders_;
    int slidMarker_ = -1;  // SlideOver: the marker slid over the first one
    Occluder slide_;       // its path (no bars)
    std::vector<cv::Mat> incoming_;  // at the picture's size
    double incomingFps_ = 0.0;
    bool walkers_ = false;  // figures walk across the library's own street

    // The finger's axis in the frame at time t, from the hand to the tip;
    // false while it is away.
    bool FingerAt(const cv::Matx33d& camera, double t, cv::Point2f& base, cv::Point2f& tip, float& width) const;
    void PlaceOccluders(cv::RNG& rng);
    void PlaceHandsAcross(cv::RNG& rng);
    // A hand of four fingers and a palm over a marker, its tips `depth` of
    // the marker's width past the near side, coming from a direction at random.
    Occluder Hand(int marker, double depth, cv::RNG& rng, cv::Point2f& from, cv::Point2f& across) const;
    // Reference-picture border of marker i at time t (the slid marker moves).
    Quad BorderAt(size_t i, double t) const;
    // How far the picture has dissolved into the incoming scene at t (0..1),
    // and that scene then.
    double DissolvedAt(double t) const;
    cv::Mat IncomingAt(double t) const;
    // Share of the light at t (FadeToBlack).
    double LightShareAt(double t) const;
    // The hands and pens of time t with their shadows, and their true mask.
    void DrawOccluders(const cv::Matx33d& camera, double t, SequenceFrame& out) const;
};

// Frame index of kind for seed, drawn with art (a fresh Sequence each call:
// for many frames keep one Sequence).
SequenceFrame MakeSequenceFrame(SequenceKind kind, int index, std::uint64_t seed, const SequenceArt& art = {});

}  // namespace ostrevim::scenes
