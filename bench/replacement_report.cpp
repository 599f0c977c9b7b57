// Replacement report: a folder of eight markers (the shipped three and five
// more) whose replacements are stills, a video, an animated GIF and a picture
// with a clear disc in a half-clear ring, and a video of the eight printed
// markers moving on a desk. The batch tool runs the video as a user would;
// its result frames are then judged against the scene, frame by frame:
// which markers were recognised (and whether any was taken for another),
// whether each moving replacement shows the clip frame due at the video's
// time, and whether the see-through picture leaves the frame in its clear
// part, blends half in its half-clear part and paints in its opaque part.
// Deterministic for a seed.

#include "gif_frames.h"
#include "markers/marker_set.h"
#include "scenes/conditions.h"
#include "square_rotation.h"
#include "video_encoder.h"
#include "video_format.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ostrevim {
namespace {

namespace fs = std::filesystem;
using scenes::Quad;

constexpr int kMarkers = 8;
const cv::Size kFrameSize(1280, 720);

// The moving replacements: each clip frame shows its number as two colours,
// the top half frame % 8 and the bottom half frame / 8, from the corners of
// the colour cube (what a GIF's fixed palette holds exactly).
struct Clip {
    int slot;
    const char* file;
    int frames;
    int fps;  // whole frames a second, so that the due frame is worked out in integers
    cv::Size size;
};
const Clip kVideo{4, "virtual4.mp4", 18, 12, {240, 240}};
const Clip kGif{6, "virtual6.gif", 8, 10, {200, 200}};

// The see-through picture: opaque colour, a clear disc and a half-clear ring
// around it, radii as shares of its side.
constexpr int kSeeThroughSlot = 5;
constexpr int kSeeThroughSide = 300;
constexpr double kDiscRadius = 55.0 / 300.0, kRingRadius = 105.0 / 300.0;
constexpr int kHalfAlpha = 128;
const cv::Vec3b kSeeThroughColour(40, 140, 230);

cv::Vec3b CubeColour(int i) { return cv::Vec3b(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0); }

cv::Mat CodePicture(int frame, cv::Size size)
{
    cv::Mat picture(size, CV_8UC3, cv::Scalar(CubeColour(frame % 8)));
    picture.rowRange(size.height / 2, size.height).setTo(cv::Scalar(CubeColour(frame / 8)));
    return picture;
}

// The GIF's frames are clear in a disc at their middle, between the halves'
// readings.
constexpr double kGifHoleRadius = 0.15;

// The clip frame a paint shows, read at the middle of each half; -1 when a
// half shows no colour of the cube.
int ShownFrame(const cv::Mat& result, const cv::Matx33d& unitToFrame)
{
    int halves[2];
    for (int h = 0; h < 2; ++h) {
        const cv::Vec3d p = unitToFrame * cv::Vec3d(0.5, h == 0 ? 0.25 : 0.75, 1.0);
        const cv::Point at(cvRound(p[0] / p[2]), cvRound(p[1] / p[2]));
        const cv::Rect window = cv::Rect(at.x - 1, at.y - 1, 3, 3) & cv::Rect(cv::Point(), result.size());
        if (window.area() == 0)
            return -1;
        const cv::Scalar mean = cv::mean(result(window));
        halves[h] = -1;
        for (int i = 0; i < 8; ++i) {
            const cv::Vec3b c = CubeColour(i);
            if (std::abs(mean[0] - c[0]) < 64 && std::abs(mean[1] - c[1]) < 64 && std::abs(mean[2] - c[2]) < 64)
                halves[h] = i;
        }
        if (halves[h] < 0)
            return -1;
    }
    return halves[0] + 8 * halves[1];
}

// The frame due at frame n of a source of sourceFps: floor(n / sourceFps *
// fps) modulo the frames.
int DueClipFrame(int n, int sourceFps, const Clip& clip) { return (n * clip.fps / sourceFps) % clip.frames; }

bool Run(const std::string& command)
{
    std::fprintf(stderr, "replacement_report: %s\n", command.c_str());
    return std::system(command.c_str()) == 0;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Frames 0 .. count - 1 of frameAt (all of one size) as the video file path,
// in its extension's format.
bool WriteVideo(const fs::path& path, int count, double fps, const std::function<cv::Mat(int)>& frameAt)
{
    VideoSettings settings;
    settings.path = path.string();
    settings.format = *VideoFormatFor(path.extension().string());
    cv::Mat frame = frameAt(0);
    settings.size = frame.size();
    settings.frameRate = fps;
    std::string problem;
    VideoEncoderPtr encoder = OpenVideoEncoder(settings, &problem);
    bool written = encoder != nullptr;
    for (int n = 0; written && n < count; ++n)
        written = EncodeVideoFrame(*encoder, n == 0 ? frame : frameAt(n), &problem);
    if (!written || !FinishVideoEncoder(*encoder, &problem)) {
        std::fprintf(stderr, "replacement_report: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    return true;
}

// make_markers' eight, with marker 4 a video, 5 the see-through picture and
// 6 an animated GIF (written by ffmpeg from the frames as PNG).
bool WriteGoalFolder(const fs::path& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (const std::string failed = scenes::WriteMarkerFiles(dir.string(), kMarkers); !failed.empty()) {
        std::fprintf(stderr, "replacement_report: cannot write %s\n", failed.c_str());
        return false;
    }
    for (int slot : {kVideo.slot, kSeeThroughSlot, kGif.slot})
        fs::remove(dir / ("virtual" + std::to_string(slot) + ".png"));

    if (!WriteVideo(dir / kVideo.file, kVideo.frames, kVideo.fps, [](int k) { return CodePicture(k, kVideo.size); }))
        return false;

    const fs::path gifFrames = dir.parent_path() / "gif-frames";
    fs::remove_all(gifFrames);
    fs::create_directories(gifFrames);
    for (int k = 0; k < kGif.frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d.png", k);
        cv::Mat frame;
        cv::cvtColor(CodePicture(k, kGif.size), frame, cv::COLOR_BGR2BGRA);
        cv::circle(frame, cv::Point(kGif.size.width / 2, kGif.size.height / 2),
                   cvRound(kGifHoleRadius * kGif.size.width), cv::Scalar::all(0), cv::FILLED);
        cv::imwrite((gifFrames / name).string(), frame);
    }
    // Its palette keeps an entry for the clear pixels.
    if (!Run("ffmpeg -v error -y -framerate " + std::to_string(kGif.fps) + " -i " + Quoted(gifFrames / "%02d.png") +
             " -vf 'split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse' " + Quoted(dir / kGif.file)))
        return false;

    cv::Mat seeThrough(kSeeThroughSide, kSeeThroughSide, CV_8UC4,
                       cv::Scalar(kSeeThroughColour[0], kSeeThroughColour[1], kSeeThroughColour[2], 255));
    const cv::Point centre(kSeeThroughSide / 2, kSeeThroughSide / 2);
    cv::Mat alpha(seeThrough.size(), CV_8U, cv::Scalar(255));
    cv::circle(alpha, centre, cvRound(kRingRadius * kSeeThroughSide), cv::Scalar(kHalfAlpha), cv::FILLED);
    cv::circle(alpha, centre, cvRound(kDiscRadius * kSeeThroughSide), cv::Scalar(0), cv::FILLED);
    cv::insertChannel(alpha, seeThrough, 3);
    return cv::imwrite((dir / ("virtual" + std::to_string(kSeeThroughSlot) + ".png")).string(), seeThrough);
}

// The eight printed markers on a 4 x 2 grid of the desk, each drifting round
// its place, turning and tilting at its own pace (every turn of the paper is
// seen), so that the sheets never overlap.
struct Drift {
    cv::Point2f place;
    float width, radius, period, phase, turnRate, tilt, tiltPeriod;
};

std::vector<Drift> MakeDrifts(std::uint64_t seed)
{
    cv::RNG rng(seed);
    std::vector<Drift> drifts;
    for (int i = 0; i < kMarkers; ++i) {
        Drift d;
        d.place = {160.0f + 320.0f * (i % 4), 180.0f + 360.0f * (i / 4)};
        d.width = static_cast<float>(rng.uniform(110.0, 140.0));
        d.radius = static_cast<float>(rng.uniform(10.0, 25.0));
        d.period = static_cast<float>(rng.uniform(3.0, 7.0));
        d.phase = static_cast<float>(rng.uniform(0.0, 2.0 * CV_PI));
        d.turnRate = static_cast<float>(rng.uniform(25.0, 45.0) * (rng.uniform(0, 2) ? 1 : -1));  // degrees a second
        d.tilt = static_cast<float>(rng.uniform(15.0, 35.0));
        d.tiltPeriod = static_cast<float>(rng.uniform(4.0, 9.0));
        drifts.push_back(d);
    }
    return drifts;
}

scenes::SceneRecipe RecipeAt(double seconds, const std::vector<Drift>& drifts, std::uint64_t seed)
{
    const float t = static_cast<float>(seconds);
    scenes::SceneRecipe recipe;
    recipe.size = kFrameSize;
    recipe.seed = seed;
    recipe.clutter = 4;
    recipe.blur = 0.7;
    recipe.noise = 3.0;
    recipe.jpegQuality = 90;
    for (int i = 0; i < kMarkers; ++i) {
        const Drift& d = drifts[i];
        const float a = 2.0f * static_cast<float>(CV_PI) * t / d.period + d.phase;
        const float b = 2.0f * static_cast<float>(CV_PI) * t / d.tiltPeriod + d.phase;
        scenes::MarkerPose pose;
        pose.centre = d.place + cv::Point2f(d.radius * std::cos(a), d.radius * std::sin(a));
        pose.width = d.width;
        pose.angle = std::fmod(d.turnRate * t + 45.0f * i + 360.0f, 360.0f);
        pose.tiltX = d.tilt * std::cos(b);
        pose.tiltY = d.tilt * std::sin(b);
        pose.focal = static_cast<float>(kFrameSize.width);
        recipe.slots.push_back(i + 1);
        recipe.poses.push_back(pose);
    }
    return recipe;
}

scenes::RenderedScene RenderAt(double seconds, const std::vector<Drift>& drifts, std::uint64_t seed)
{
    return scenes::RenderScene(RecipeAt(seconds, drifts, seed), [](size_t, int slot) { return scenes::MakeNumberedPattern(slot); },
                               {});
}

double MeanSide(const Quad& q)
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += cv::norm(q[k] - q[(k + 1) % 4]);
    return sum / 4.0;
}

// Whether the square read in rotation r lies on q corner for corner, within a
// few pixels (more for large markers), as the recognition report counts it.
bool OnQuad(const Square& square, int r, const Quad& q)
{
    const double tolerance = std::max(4.0, 0.06 * MeanSide(q));
    for (int k = 0; k < 4; ++k)
        if (cv::norm(cv::Point2f(square[(r + k) % 4]) - q[k]) > tolerance)
            return false;
    return true;
}

// Whether the square lies on q in any turn.
bool OnQuadAnyTurn(const Square& square, const Quad& q)
{
    for (int r = 0; r < 4; ++r)
        if (OnQuad(square, r, q))
            return true;
    return false;
}

struct Match {
    Square square;
    int rotation, slot;
};

std::vector<Match> ReadMatches(const nlohmann::json& line)
{
    std::vector<Square> squares;
    for (const auto& s : line["squares"]) {
        Square square;
        for (int k = 0; k < 4; ++k)
            square[k] = cv::Point(s[k][0].get<int>(), s[k][1].get<int>());
        squares.push_back(square);
    }
    std::vector<Match> matches;
    for (const auto& m : line["matches"])
        matches.push_back({squares[m["square"].get<size_t>()], m["rotation"].get<int>(), m["slot"].get<int>()});
    return matches;
}

// The picture's unit square, in pairing order, onto where the paint put it.
cv::Matx33d UnitToFrame(const Match& m)
{
    const std::array<cv::Point2f, 4> corners = RotatedCorners(m.square, m.rotation);
    const cv::Point2f unit[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    return cv::Matx33d(cv::getPerspectiveTransform(unit, corners.data()));
}

struct ZoneTally {
    long pixels = 0, exact = 0, near = 0;  // near: within 2 of what the zone should show
    int frames = 0, framesExact = 0;
};

struct BlendTally {
    ZoneTally clear, half, opaque;
};

// Every frame pixel of the see-through paint, away from the zones' edges by
// more than the bicubic warp reaches (2 picture pixels): the clear disc must
// be the frame as it came, the half-clear ring the exact blend (the README's)
// of the colour at alpha 128 over the frame, which is within 2 of the half
// blend (c + F) / 2, and the rest the colour itself.
//
// For the GIF, only its clear disc is judged (picture side: its width).
struct SeeThroughArt {
    double disc, ring;  // radii, shares of the side; no ring when equal
    int side;
    bool opaqueColour;  // whether the rest is kSeeThroughColour
};
const SeeThroughArt kPictureArt{kDiscRadius, kRingRadius, kSeeThroughSide, true};
const SeeThroughArt kGifArt{kGifHoleRadius, kGifHoleRadius, kGif.size.width, false};

void JudgeBlend(const cv::Mat& source, const cv::Mat& result, const Match& m, const SeeThroughArt& art,
                BlendTally& tally)
{
    const cv::Matx33d unitToFrame = UnitToFrame(m);
    const cv::Matx33d frameToUnit = unitToFrame.inv();
    const double margin = 4.0 / art.side;
    std::vector<cv::Point2f> corners;
    for (const cv::Point2f& p : RotatedCorners(m.square, m.rotation))
        corners.push_back(p);
    const cv::Rect box = cv::boundingRect(corners) & cv::Rect(cv::Point(), result.size());
    std::array<bool, 3> frameExact{true, true, true}, seen{false, false, false};
    ZoneTally* zones[3] = {&tally.clear, &tally.half, &tally.opaque};
    const int premultiplied[3] = {(kSeeThroughColour[0] * kHalfAlpha + 127) / 255,
                                  (kSeeThroughColour[1] * kHalfAlpha + 127) / 255,
                                  (kSeeThroughColour[2] * kHalfAlpha + 127) / 255};
    for (int y = box.y; y < box.br().y; ++y) {
        for (int x = box.x; x < box.br().x; ++x) {
            const cv::Vec3d u = frameToUnit * cv::Vec3d(x, y, 1.0);
            const double ux = u[0] / u[2], uy = u[1] / u[2];
            if (ux < margin || uy < margin || ux > 1.0 - margin || uy > 1.0 - margin)
                continue;
            const double rho = std::hypot(ux - 0.5, uy - 0.5);
            int zone;
            if (rho < art.disc - margin)
                zone = 0;
            else if (rho > art.disc + margin && rho < art.ring - margin)
                zone = 1;
            else if (rho > art.ring + margin && art.opaqueColour)
                zone = 2;
            else
                continue;
            const cv::Vec3b f = source.at<cv::Vec3b>(y, x), r = result.at<cv::Vec3b>(y, x);
            bool exact = true, near = true;
            for (int c = 0; c < 3; ++c) {
                int want = 0;
                double half = 0.0;
                switch (zone) {
                case 0: want = f[c]; half = f[c]; break;
                case 1:
                    want = std::min(255, premultiplied[c] + (f[c] * (255 - kHalfAlpha) + 127) / 255);
                    half = (kSeeThroughColour[c] + f[c]) / 2.0;
                    break;
                default: want = kSeeThroughColour[c]; half = want; break;
                }
                exact = exact && r[c] == want;
                near = near && std::abs(r[c] - half) <= 2.0;
            }
            ZoneTally& z = *zones[zone];
            ++z.pixels;
            z.exact += exact;
            z.near += near;
            frameExact[zone] = frameExact[zone] && exact;
            seen[zone] = true;
        }
    }
    for (int z = 0; z < 3; ++z) {
        if (!seen[z])
            continue;
        ++zones[z]->frames;
        zones[z]->framesExact += frameExact[z];
    }
}

struct MarkerTally {
    int frames = 0, recognised = 0;
    int shownDue = 0, shownOther = 0, unreadable = 0;  // moving replacements, over the recognised frames
};

const char* Describe(int slot)
{
    switch (slot) {
    case 1: return "virtual1.bmp (still)";
    case 2: return "virtual2.jpg (still)";
    case 3: return "virtual3.bmp (still)";
    case 4: return "virtual4.mp4 (video, 12 fps, 18 frames)";
    case 5: return "virtual5.png (clear disc, half-clear ring)";
    case 6: return "virtual6.gif (GIF, 10 fps, 8 frames, a clear disc)";
    default: return slot == 7 ? "virtual7.png (still)" : "virtual8.png (still)";
    }
}

double Share(long part, long whole) { return whole ? static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

struct Options {
    int frames = 300;
    int fps = 30;  // the scene video's
    std::uint64_t seed = 24;
    std::string work = "replacement-report";
    std::string batch = OSTREVIM_BATCH_TOOL;
};

int Report(const Options& options)
{
    const fs::path work = fs::absolute(options.work);
    fs::create_directories(work);
    const fs::path markers = work / "markers", scene = work / "scene.mkv", result = work / "result.mkv",
                   detections = work / "detections.jsonl";
    if (!WriteGoalFolder(markers))
        return 1;

    // The scene as a lossless video: what the batch tool reads is
    // what was drawn.
    const std::vector<Drift> drifts = MakeDrifts(options.seed);
    if (!WriteVideo(scene, options.frames, options.fps,
                    [&](int n) { return RenderAt(double(n) / options.fps, drifts, options.seed).frame; }))
        return 1;
    if (!Run(Quoted(options.batch) + " --quiet --markers " + Quoted(markers) + " --output " + Quoted(result) +
             " --detections " + Quoted(detections) + " " + Quoted(scene)))
        return 1;

    // The folder as the batch tool saw it, for the summary.
    LoadMarkerSet(markers.string(), ReadGifFrames);
    const std::string problems = DescribeLoadProblems(Markers()) + DescribeLookAlikes(Markers());

    cv::VideoCapture sources(scene.string(), cv::CAP_FFMPEG), results(result.string(), cv::CAP_FFMPEG);
    std::ifstream lines(detections);
    std::vector<MarkerTally> markerTally(kMarkers + 1);
    BlendTally blend, gifBlend;
    int confusions = 0, falsePaints = 0, frames = 0;
    std::string line;
    cv::Mat source, painted;
    for (int n = 0; n < options.frames; ++n) {
        if (!sources.read(source) || !results.read(painted) || !std::getline(lines, line)) {
            std::fprintf(stderr, "replacement_report: the batch tool's output ends at frame %d\n", n);
            return 1;
        }
        ++frames;
        const std::vector<Match> matches = ReadMatches(nlohmann::json::parse(line));
        // Only the truth is wanted; the frame itself is the decoded source.
        const scenes::RenderedScene truth = RenderAt(double(n) / options.fps, drifts, options.seed);
        std::vector<bool> onSomeMarker(matches.size(), false);
        for (const scenes::PlacedMarker& p : truth.placed) {
            MarkerTally& tally = markerTally[p.slot];
            ++tally.frames;
            const Match* last = nullptr;  // the paint on top
            for (size_t i = 0; i < matches.size(); ++i) {
                if (!OnQuadAnyTurn(matches[i].square, p.field))
                    continue;
                onSomeMarker[i] = true;
                if (matches[i].slot != p.slot) {
                    ++confusions;
                } else if (OnQuad(matches[i].square, matches[i].rotation, p.field)) {
                    last = &matches[i];
                } else {
                    ++falsePaints;  // its own marker, turned
                }
            }
            if (!last)
                continue;
            ++tally.recognised;
            for (const Clip* clip : {&kVideo, &kGif}) {
                if (clip->slot != p.slot)
                    continue;
                const int shown = ShownFrame(painted, UnitToFrame(*last));
                if (shown < 0)
                    ++tally.unreadable;
                else if (shown == DueClipFrame(n, options.fps, *clip))
                    ++tally.shownDue;
                else
                    ++tally.shownOther;
            }
            if (p.slot == kSeeThroughSlot)
                JudgeBlend(source, painted, *last, kPictureArt, blend);
            if (p.slot == kGif.slot)
                JudgeBlend(source, painted, *last, kGifArt, gifBlend);
        }
        for (bool on : onSomeMarker)
            falsePaints += !on;
    }

    std::printf("Replacement report: seed %llu, %d frames at %dx%d, %d fps, eight markers moving "
                "(printed 110-140 px, tilted up to 35 degrees, turning), default pipeline through %s\n",
                static_cast<unsigned long long>(options.seed), frames, kFrameSize.width, kFrameSize.height, options.fps,
                fs::path(options.batch).filename().c_str());
    std::printf("Folder %s%s\n\n", markers.c_str(), problems.empty() ? ", loaded with no problem or note" : ":");
    if (!problems.empty())
        std::printf("%s\n", problems.c_str());
    std::printf("| marker | replacement | recognised | frame due shown |\n|---|---|---|---|\n");
    for (int slot = 1; slot <= kMarkers; ++slot) {
        const MarkerTally& t = markerTally[slot];
        std::printf("| %d | %s | %.3f (%d of %d) |", slot, Describe(slot), Share(t.recognised, t.frames), t.recognised,
                    t.frames);
        if (slot == kVideo.slot || slot == kGif.slot)
            std::printf(" %.3f (%d of %d; other frame %d, unreadable %d) |\n", Share(t.shownDue, t.recognised),
                        t.shownDue, t.recognised, t.shownOther, t.unreadable);
        else
            std::printf(" |\n");
    }
    std::printf("\nConfusions (a marker painted as another): %d. Other false paints: %d.\n", confusions, falsePaints);
    std::printf("\nSee-through paint, marker %d (pixels over %d frames; exact: as the README's blend; "
                "near: within 2 of the frame, of (colour + frame) / 2, of the colour):\n\n"
                "| part | should show | pixels | exact | near | frames every pixel exact |\n|---|---|---|---|---|---|\n",
                kSeeThroughSlot, blend.opaque.frames);
    const std::pair<const char*, const ZoneTally*> zones[3] = {
        {"clear disc | the frame", &blend.clear},
        {"half-clear ring | half blend", &blend.half},
        {"opaque | the colour", &blend.opaque}};
    for (const auto& [name, z] : zones)
        std::printf("| %s | %ld | %.4f | %.4f | %d of %d |\n", name, z->pixels, Share(z->exact, z->pixels),
                    Share(z->near, z->pixels), z->framesExact, z->frames);
    const ZoneTally& hole = gifBlend.clear;
    std::printf("| GIF's clear disc, marker %d | the frame | %ld | %.4f | %.4f | %d of %d |\n", kGif.slot, hole.pixels,
                Share(hole.exact, hole.pixels), Share(hole.near, hole.pixels), hole.framesExact, hole.frames);
    return 0;
}

}  // namespace
}  // namespace ostrevim

int main(int argc, char** argv)
{
    ostrevim::Options options;
    CLI::App app{"Eight markers with moving and see-through replacements through the batch tool, judged frame by "
                 "frame"};
    app.add_option("--frames", options.frames, "frames of the scene video")->check(CLI::PositiveNumber);
    app.add_option("--fps", options.fps, "frame rate of the scene video (whole frames a second)")
        ->check(CLI::Range(1, 240));
    app.add_option("--seed", options.seed, "scene seed");
    app.add_option("--work", options.work, "folder for the marker folder, the videos and the detections");
    app.add_option("--batch", options.batch, "the batch tool to run");
    CLI11_PARSE(app, argc, argv);
    return ostrevim::Report(options);
}
