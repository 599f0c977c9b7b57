#pragma once

// Recipes for measured scenes: printed markers in random poses under one
// named condition (even light, a light gradient, a shadow band, motion blur,
// low gain, steep tilts, small markers). A recipe holds only numbers, so the
// same poses and light can be drawn with any marker fields, such as the
// shipped patterns and ArUco markers of the same printed size.

#include "scene.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrevim::scenes {

enum class Condition {
    Standard,     // even light, blur up to sigma 1.2, noise, JPEG 70-95, tilts up to 60 degrees, 50-220 px
    UnevenLight,  // a light gradient, a shadow band in half the frames, motion blur in 30%
    Gradient,     // standard, with light falling across the frame
    Shadow,       // standard, with a soft shadow band across it
    Motion,       // standard, with motion blur
    LowGain,      // standard, dim: paper below the binary threshold in part of the frames
    SteepTilt,    // standard, tilted 60-72 degrees
    Small,        // standard, printed markers 30-50 px wide
    Far48,        // standard, printed markers 48-90 px wide, six per frame
    Far24,        // standard, printed markers 24-48 px wide, eight per frame
    Far16,        // standard, printed markers 16-24 px wide, eight per frame
};

const std::vector<Condition>& AllConditions();
std::string ConditionName(Condition condition);

struct SceneRecipe {
    cv::Size size{640, 480};
    std::uint64_t seed = 0;
    int clutter = 6;
    std::vector<int> slots;           // 1..3, one per marker
    std::vector<MarkerPose> poses;    // one per marker, sheets not overlapping
    double gradientFrom = 1.0, gradientTo = 1.0, gradientAngle = 0.0;
    bool shadow = false;
    cv::Point2f shadowThrough;
    double shadowAngle = 0.0, shadowWidth = 0.0, shadowDepth = 1.0, shadowSoftness = 1.0;
    double motionLength = 0.0, motionAngle = 0.0;
    double gain = 1.0;
    double blur = 0.0, noise = 0.0;
    int jpegQuality = 0;  // 0: not compressed
    cv::Mat backdrop;     // a photo to draw on instead of the generated background (scaled to cover the frame)
};

// Recipe number index of a condition; the same numbers for the same seed.
// Sheets are kept apart as if each were 1.5 times its border's width, so the
// poses do not depend on the print layout.
SceneRecipe MakeRecipe(Condition condition, int index, std::uint64_t seed);

struct RenderedScene {
    cv::Mat frame;
    std::vector<PlacedMarker> placed;  // in the recipe's order
    std::vector<Quad> borders;         // each marker's black border, outer corners, pairing order
};

// The field drawn for marker number i of slot (a 200 x 200 grey pattern).
using FieldFor = std::function<cv::Mat(size_t i, int slot)>;

// Draws the recipe: background, clutter, the markers' sheets (field from
// fieldFor, printed with layout) over their borders, then light, motion,
// blur, gain, noise and compression.
RenderedScene RenderScene(const SceneRecipe& recipe, const FieldFor& fieldFor, const PrintLayout& layout);

}  // namespace ostrevim::scenes
