/*
 * Makes random marker scenes in two steps: MakeRecipe draws the numbers of a scene, and
 * RenderScene turns them into a picture. MakeRecipe and its helpers share one cv::RNG seeded from
 * condition, index and seed, so the same three give the same recipe, and an added, dropped or
 * moved draw changes the values drawn after it. PlaceMarkers keeps a recipe's poses and slots in
 * step, and RenderScene relies on that when it pairs them by index.
 */
#include "conditions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ostrevim::scenes {
namespace {

constexpr double kDegree = CV_PI / 180.0;
constexpr double kSheetAllowance = 1.5;  // sheet width over border width, kept clear of other sheets
constexpr float kEdgeClearance = 4.0f;   // px between a border's corner and the frame's edge
constexpr int kPlacementTries = 40;

// The bounds PlaceMarkers draws from. Widths are in pixels; markers is how many it tries to place,
// and fewer may fit.
struct PoseRange {
    float widthLow, widthHigh;
    float tiltLow, tiltHigh;  // degrees, the tilt's size; its direction is random
    int markers;
};

PoseRange RangeFor(Condition condition)
{
    switch (condition) {
    case Condition::SteepTilt: return {70.f, 220.f, 60.f, 72.f, 3};
    case Condition::Small: return {30.f, 50.f, 0.f, 60.f, 6};
    case Condition::Far48: return {48.f, 90.f, 0.f, 60.f, 6};
    case Condition::Far24: return {24.f, 48.f, 0.f, 60.f, 8};
    case Condition::Far16: return {16.f, 24.f, 0.f, 60.f, 8};
    // The conditions about light, motion and gain share the standard range, so they differ from it
    // in their effects and not in marker size or tilt.
    default: return {50.f, 220.f, 0.f, 60.f, 3};
    }
}

float Uniform(cv::RNG& rng, double low, double high) { return static_cast<float>(rng.uniform(low, high)); }

// The circle around the pose's sheet, as far out as its farthest corner.
float SheetRadius(const MarkerPose& pose)
{
    // The same pose with 1.5 times the width, so that turn and tilt shape the sheet's corners as
    // they do the border's. A flat 100 px marker gives a radius of about 106 px.
    MarkerPose sheet = pose;
    sheet.width = static_cast<float>(pose.width * kSheetAllowance);
    float radius = 0.0f;
    for (const cv::Point2f& corner : BorderCorners(sheet))
        radius = std::max(radius, static_cast<float>(cv::norm(corner - pose.centre)));
    return radius;
}

// In a frame 640 wide the corners must lie from 4 to 635. Only the border is tested; the white
// sheet around it may run past the edge.
bool BorderInFrame(const MarkerPose& pose, cv::Size size)
{
    for (const cv::Point2f& p : BorderCorners(pose))
        if (p.x < kEdgeClearance || p.y < kEdgeClearance || p.x > size.width - 1 - kEdgeClearance ||
            p.y > size.height - 1 - kEdgeClearance)
            return false;
    return true;
}

// Poses drawn at random; one that finds no free place after a few tries is
// left out.
void PlaceMarkers(SceneRecipe& recipe, const PoseRange& range, cv::RNG& rng)
{
    // radii[j] belongs to recipe.poses[j], so the recipe must come in without poses.
    std::vector<float> radii;
    for (int i = 0; i < range.markers; ++i) {
        MarkerPose pose;
        // Log-uniform: as many markers from 50 to 100 px as from 100 to 200.
        pose.width = static_cast<float>(std::exp(rng.uniform(std::log(range.widthLow), std::log(range.widthHigh))));
        pose.angle = Uniform(rng, 0.0, 360.0);
        // A tilt size and a direction, split into two parts whose combined length is the tilt: 60
        // degrees towards 0 gives tiltX 60 and tiltY 0.
        const double tilt = rng.uniform(range.tiltLow, range.tiltHigh), towards = rng.uniform(0.0, 2.0 * CV_PI);
        pose.tiltX = static_cast<float>(tilt * std::cos(towards));
        pose.tiltY = static_cast<float>(tilt * std::sin(towards));
        pose.focal = static_cast<float>(recipe.size.width);
        // The upper bound is left out, so slots are 1 to 3, and one slot can appear several times
        // in a scene.
        const int slot = rng.uniform(1, 4);
        // Only the centre is drawn anew; width, angle and tilt stay, so large markers are the
        // likelier ones to be left out.
        for (int attempt = 0; attempt < kPlacementTries; ++attempt) {
            pose.centre = {Uniform(rng, 0.0, recipe.size.width), Uniform(rng, 0.0, recipe.size.height)};
            if (!BorderInFrame(pose, recipe.size))
                continue;
            const float radius = SheetRadius(pose);
            bool clear = true;
            // Two sheets are clear of each other when their circles do not touch, a stricter test
            // than the outlines themselves would need.
            for (size_t j = 0; j < recipe.poses.size() && clear; ++j)
                clear = cv::norm(pose.centre - recipe.poses[j].centre) > radius + radii[j];
            if (clear) {
                recipe.poses.push_back(pose);
                recipe.slots.push_back(slot);
                radii.push_back(radius);
                break;
            }
        }
    }
}

void AddGradient(SceneRecipe& recipe, cv::RNG& rng)
{
    // The two ranges do not overlap, so the first end is the darker one.
    recipe.gradientFrom = rng.uniform(0.45, 0.8);
    recipe.gradientTo = rng.uniform(0.85, 1.15);
    recipe.gradientAngle = rng.uniform(0.0, 360.0);
}

void AddShadow(SceneRecipe& recipe, cv::RNG& rng)
{
    recipe.shadow = true;
    recipe.shadowThrough = {Uniform(rng, 0.0, recipe.size.width), Uniform(rng, 0.0, recipe.size.height)};
    recipe.shadowAngle = rng.uniform(0.0, 180.0);
    recipe.shadowWidth = rng.uniform(60.0, 200.0);
    recipe.shadowDepth = rng.uniform(0.45, 0.7);
    recipe.shadowSoftness = rng.uniform(8.0, 40.0);
}

void AddMotion(SceneRecipe& recipe, cv::RNG& rng)
{
    recipe.motionLength = rng.uniform(3.0, 9.0);
    recipe.motionAngle = rng.uniform(0.0, 180.0);
}

// The photo scaled to cover the frame, its middle cut out, in colour.
cv::Mat Backdrop(const SceneRecipe& recipe)
{
    const cv::Mat& photo = recipe.backdrop;
    // The larger ratio covers the frame both ways: an 800 x 800 photo for a 640 x 480 frame is
    // scaled by 0.8 to 640 x 640, and 80 rows go at top and bottom.
    const double k = std::max(static_cast<double>(recipe.size.width) / photo.cols,
                              static_cast<double>(recipe.size.height) / photo.rows);
    cv::Mat scaled, colour;
    // The max keeps rounding from leaving a side short of the frame, which would put the cut-out
    // outside the picture.
    cv::resize(photo, scaled, cv::Size(std::max(recipe.size.width, cvRound(photo.cols * k)),
                                       std::max(recipe.size.height, cvRound(photo.rows * k))),
               0.0, 0.0, k < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (scaled.channels() == 1)
        cv::cvtColor(scaled, colour, cv::COLOR_GRAY2BGR);
    else
        colour = scaled;
    const cv::Rect middle((colour.cols - recipe.size.width) / 2, (colour.rows - recipe.size.height) / 2,
                          recipe.size.width, recipe.size.height);
    return colour(middle).clone();
}

}  // namespace

const std::vector<Condition>& AllConditions()
{
    // Kept by hand: a new condition needs an entry here and a name below, and takes the standard
    // pose range unless RangeFor gets a case.
    static const std::vector<Condition> all{Condition::Standard, Condition::UnevenLight, Condition::Gradient,
                                            Condition::Shadow,   Condition::Motion,      Condition::LowGain,
                                            Condition::SteepTilt, Condition::Small,       Condition::Far48,
                                            Condition::Far24,    Condition::Far16};
    return all;
}

std::string ConditionName(Condition condition)
{
    switch (condition) {
    case Condition::Standard: return "standard";
    case Condition::UnevenLight: return "uneven-light";
    case Condition::Gradient: return "gradient";
    case Condition::Shadow: return "shadow";
    case Condition::Motion: return "motion-blur";
    case Condition::LowGain: return "low-gain";
    case Condition::SteepTilt: return "steep-tilt";
    case Condition::Small: return "small";
    case Condition::Far48: return "far-48-90";
    case Condition::Far24: return "far-24-48";
    case Condition::Far16: return "far-16-24";
    }
    return "?";
}

SceneRecipe MakeRecipe(Condition condition, int index, std::uint64_t seed)
{
    SceneRecipe recipe;
    // For one seed, indices from 0 to 10006 keep the conditions' recipes apart. The condition's
    // numeric value goes in, so reordering the enum changes the scenes.
    recipe.seed = seed * 1000003u + static_cast<std::uint64_t>(condition) * 10007u + static_cast<std::uint64_t>(index);
    cv::RNG rng(recipe.seed);
    PlaceMarkers(recipe, RangeFor(condition), rng);
    recipe.blur = rng.uniform(0.0, 1.2);
    recipe.noise = rng.uniform(1.0, 5.0);
    recipe.jpegQuality = rng.uniform(70, 96);
    switch (condition) {
    case Condition::UnevenLight:
        AddGradient(recipe, rng);
        // About half of these scenes get a shadow as well, and about three in ten motion blur,
        // independently of each other.
        if (rng.uniform(0.0, 1.0) < 0.5)
            AddShadow(recipe, rng);
        if (rng.uniform(0.0, 1.0) < 0.3)
            AddMotion(recipe, rng);
        break;
    case Condition::Gradient: AddGradient(recipe, rng); break;
    case Condition::Shadow: AddShadow(recipe, rng); break;
    case Condition::Motion: AddMotion(recipe, rng); break;
    case Condition::LowGain:
        recipe.gain = rng.uniform(0.4, 0.65);
        // Replaces the noise drawn above with a stronger range; the earlier draw still takes its
        // turn in the generator.
        recipe.noise = rng.uniform(2.0, 6.0);
        break;
    default: break;
    }
    return recipe;
}

RenderedScene RenderScene(const SceneRecipe& recipe, const FieldFor& fieldFor, const PrintLayout& layout)
{
    RenderedScene scene;
    scene.frame = recipe.backdrop.empty() ? MakeBackground(recipe.size, recipe.seed) : Backdrop(recipe);
    // Clutter, blur and noise each get a seed of their own, offset from the recipe's. Clutter
    // comes before the markers, so it cannot cover them.
    AddClutter(scene.frame, recipe.clutter, recipe.seed + 1);
    for (size_t i = 0; i < recipe.poses.size(); ++i) {
        const Quad border = BorderCorners(recipe.poses[i]);
        // borders and placed are filled together, so entry i in both belongs to pose i of the
        // recipe.
        scene.borders.push_back(border);
        scene.placed.push_back(PlacePatternAt(scene.frame, recipe.slots[i], fieldFor(i, recipe.slots[i]), border, layout));
    }
    // 1.0 at both ends means even light, and the step is skipped.
    if (recipe.gradientFrom != 1.0 || recipe.gradientTo != 1.0)
        LightGradient(scene.frame, recipe.gradientFrom, recipe.gradientTo, recipe.gradientAngle);
    if (recipe.shadow)
        ShadowBand(scene.frame, recipe.shadowThrough, recipe.shadowAngle, recipe.shadowWidth, recipe.shadowDepth,
                   recipe.shadowSoftness);
    MotionBlur(scene.frame, recipe.motionLength, recipe.motionAngle);
    // Blur alone here, noise only after the gain: a darker picture then keeps its noise at full
    // strength, and the blur does not smooth it away.
    Degrade(scene.frame, recipe.blur, 0.0, recipe.seed + 2);
    if (recipe.gain != 1.0)
        Gain(scene.frame, recipe.gain);
    Degrade(scene.frame, 0.0, recipe.noise, recipe.seed + 3);
    // Compression comes last, so that its artefacts include the noise; a quality of 0 leaves it
    // out.
    if (recipe.jpegQuality > 0)
        CompressJpeg(scene.frame, recipe.jpegQuality);
    return scene;
}

}  // namespace ostrevim::scenes
