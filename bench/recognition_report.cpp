// Recognition report: how many printed markers the pipeline recognises under
// each scene condition and at each printed size, in its default and adaptive
// modes, beside OpenCV's ArUco detector on the same poses; how often anything
// is painted where it should not be; and what is painted on marker-free real
// footage. Deterministic for a seed.

#include "aruco_twin.h"

#include "adaptive/adaptive_match.h"
#include "adaptive/sides_on_edges.h"
#include "adaptive/small_markers.h"
#include "frame_driver.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "run_settings.h"
#include "scenes/conditions.h"

#include <CLI/CLI.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ostrevim {
namespace {

namespace fs = std::filesystem;
using scenes::Condition;
using scenes::Quad;

// Bounds the memory in use: with 300 frames asked for, RunCondition draws 18 chunks of 16 and a
// last one of 12, holding no more than 16 scenes and their twins at a time.
constexpr int kChunk = 16;  // frames drawn at once (in parallel) before they are looked at
// Eight edges make seven bands, each holding its lower edge and not its upper one: a width of 24
// is in the second band, 24 to 29. BandOf and BandName index into this list, so the edges must
// stay in rising order.
const std::vector<float> kBandEdges{16, 24, 30, 50, 70, 90, 130, 221};

// The values index kDetectorNames and the arrays in Report, so a new detector goes before
// kDetectorCount and needs its name at the same place in the list below.
enum Detector { kDefault, kAdaptive, kAruco, kDetectorCount };
const std::array<const char*, kDetectorCount> kDetectorNames{"default", "adaptive", "ArUco"};

// Counts for one detector under one key, either a condition or a width band. Count adds false
// paints to the condition's tally alone, since a false paint belongs to no placed marker and so
// has no width.
struct Tally {
    int placed = 0;
    int recognised = 0;
    int falsePaints = 0;
    double seconds = 0.0;  // looking at the frames (by condition only)
    int frames = 0;
};

// Seconds taken by f(), and what it gave.
template <typename F>
auto Timed(double& seconds, F f)
{
    // Wall-clock time is added to what is already in seconds, so one tally gathers the time of a
    // whole condition. It includes whatever f does, which is why callers pass the detection alone
    // and judge its result outside.
    const int64 start = cv::getTickCount();
    auto result = f();
    seconds += static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
    return result;
}

// An empty conditions list means all of them, and an empty layout keeps the scene library's
// default. The footage folder serves twice: RunFootage looks for false paints in it, and its
// larger photos are the backdrops of the far conditions, so changing it also changes those scenes.
struct Options {
    int frames = 300;
    std::uint64_t seed = 10;
    std::vector<std::string> conditions;
    std::string markers = OSTREVIM_MARKER_DIR;
    std::vector<int> layout;  // field, border, margin
    std::string footage = "/usr/share/doc/opencv-doc/examples/data";
    bool aruco = true, adaptive = true, misses = false, listMisses = false;
    bool allSlots = false;  // markers drawn from every slot of the set, not only 1 to 3
};

int BandOf(float width)
{
    // Stops at the first upper edge above the width. A width under 16 therefore falls into the
    // first band, and one of 221 or more runs through the loop and is put into the last band, 130
    // to 220, so no marker is dropped from the tables.
    for (size_t b = 0; b + 1 < kBandEdges.size(); ++b)
        if (width < kBandEdges[b + 1])
            return static_cast<int>(b);
    return static_cast<int>(kBandEdges.size()) - 2;
}

std::string BandName(int band)
{
    // The upper edge belongs to the next band, hence the 1 taken off: band 0 reads 16-23 px and
    // the last one 130-220 px.
    return std::to_string(static_cast<int>(kBandEdges[band])) + "-" +
           std::to_string(static_cast<int>(kBandEdges[band + 1]) - 1) + " px";
}

double MeanSide(const Quad& q)
{
    // The modulo closes the outline: the fourth side runs from corner 3 back to corner 0.
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += cv::norm(q[k] - q[(k + 1) % 4]);
    return sum / 4.0;
}

// Corners close enough to count as the same quadrilateral: a few pixels, more
// for large markers.
double Tolerance(const Quad& q) { return std::max(4.0, 0.06 * MeanSide(q)); }

// Whether corner k of the square, read in rotation r (mirrored first when
// asked), lies on corner k of q, within tolerance times the usual distance.
bool OnQuad(const Square& square, int r, const Quad& q, bool mirrored = false, double widen = 1.0)
{
    // For a mean side of 50 px the usual distance is 4 px, as 0.06 * 50 is only 3; for 100 px it
    // is 6 px. A widen of 3 makes these 12 and 18. Mirrored reading walks the square the other way
    // round from corner r: for r = 0, corners 0, 3, 2, 1 are held against q's 0, 1, 2, 3. A single
    // corner too far off is enough to fail.
    const double tolerance = widen * Tolerance(q);
    for (int k = 0; k < 4; ++k)
        if (cv::norm(cv::Point2f(square[(r + (mirrored ? 4 - k : k)) % 4]) - q[k]) > tolerance)
            return false;
    return true;
}

// The verdict on one frame by one detector. recognised follows the order of the scene's markers,
// which Count and NoteMisses rely on when they pair it with the recipe's poses. falseKinds has one
// entry per false paint, and falseWhere runs parallel to it when JudgeOurs filled it.
struct Judged {
    std::vector<bool> recognised;  // per placed marker
    int falsePaints = 0;
    std::vector<double> distances;  // of the right matches
    std::vector<std::string> falseKinds;
    std::vector<std::string> falseWhere;  // ours: the square and match of each
};

// What a false paint lies on.
std::string FalseKind(const Square& square, const SquareMatch& m, const scenes::RenderedScene& scene)
{
    // The exact fits are tried before the loose ones, because a square that fits exactly would
    // also pass at three times the tolerance. The first marker that fits in either way decides the
    // answer.
    for (const scenes::PlacedMarker& p : scene.placed) {
        for (int r = 0; r < 4; ++r) {
            // JudgeOurs calls this only after no marker of the match's slot fitted in the match's
            // rotation. A fit in that same rotation therefore means that the slot is another one;
            // a fit in a different rotation is reported as a wrong turn, whatever the slot.
            if (OnQuad(square, r, p.field))
                return r == m.rotation ? "wrong slot" : "a marker's field, wrong turn";
            if (OnQuad(square, r, p.field, true))
                return "a marker's field, mirrored";
        }
        for (int r = 0; r < 4; ++r)
            if (OnQuad(square, r, p.field, false, 3.0) || OnQuad(square, r, p.field, true, 3.0))
                return p.slot == m.slot ? "near a marker's field, corners off, its slot"
                                        : "near a marker's field, corners off, another slot";
    }
    return "away from the markers";
}

Judged JudgeOurs(const FrameOutcome& out, const scenes::RenderedScene& scene)
{
    // Slot, place and rotation must all agree for a match to be right; one that fails any of them
    // on all markers is a false paint. Two right matches on the same marker set its flag once but
    // give two distances, so distances can be longer than the count of recognised markers.
    Judged judged;
    judged.recognised.assign(scene.placed.size(), false);
    for (const SquareMatch& m : out.matches) {
        const Square square = SquareAt(out.squares, m.square);
        bool right = false;
        // Stops at the first marker that fits, so one match is credited to one marker at most.
        for (size_t i = 0; i < scene.placed.size() && !right; ++i) {
            if (m.slot == scene.placed[i].slot && OnQuad(square, m.rotation, scene.placed[i].field)) {
                right = true;
                judged.recognised[i] = true;
                judged.distances.push_back(m.distance);
            }
        }
        if (!right) {
            ++judged.falsePaints;
            judged.falseKinds.push_back(FalseKind(square, m, scene));
            char where[120];
            std::snprintf(where, sizeof where, " (slot %d at %.3f, corners %d,%d %d,%d %d,%d %d,%d)", m.slot,
                          m.distance, square[0].x, square[0].y, square[1].x, square[1].y, square[2].x, square[2].y,
                          square[3].x, square[3].y);
            judged.falseWhere.push_back(where);
        }
    }
    return judged;
}

// ArUco's corners run top left, top right, bottom right, bottom left; ours top
// left, bottom left, bottom right, top right.
Judged JudgeAruco(const std::vector<bench::ArucoFound>& found, const scenes::RenderedScene& scene)
{
    // The twin scene is drawn with ArucoField(i) for marker i, so a found id is used directly as
    // the marker's index. The corners are judged against the border's outer quadrilateral instead
    // of the field that JudgeOurs uses.
    Judged judged;
    judged.recognised.assign(scene.borders.size(), false);
    for (const bench::ArucoFound& f : found) {
        bool right = false;
        // The range check comes before the indexing, since a detector can report an id that was
        // not drawn in this frame.
        if (f.id >= 0 && static_cast<size_t>(f.id) < scene.borders.size()) {
            const Quad& q = scene.borders[f.id];
            const double tolerance = Tolerance(q);
            // The corner order is fixed, without trying rotations: found corners 0, 1, 2, 3 must
            // lie on q's 0, 3, 2, 1. A right id that is turned on the marker thus counts as a
            // false paint.
            right = cv::norm(f.corners[0] - q[0]) <= tolerance && cv::norm(f.corners[1] - q[3]) <= tolerance &&
                    cv::norm(f.corners[2] - q[2]) <= tolerance && cv::norm(f.corners[3] - q[1]) <= tolerance;
            if (right)
                judged.recognised[f.id] = true;
        }
        if (!right) {
            ++judged.falsePaints;
            judged.falseKinds.push_back("id " + std::to_string(f.id) + (f.id < static_cast<int>(scene.borders.size())
                                                                             ? ", corners off"
                                                                             : ", not in the frame"));
        }
    }
    return judged;
}

// Why a marker was missed: no square on its field, or the distance to its
// own pattern in the right rotation. For the adaptive mode also a square near
// the field with its corners off, and a patch too flat to judge.
struct MissReason {
    bool outline = false;
    // Stays negative while no square on the field has been measured; PrintMisses relies on this to
    // tell a measured distance from none.
    double distance = -1.0;
    bool near = false;
    bool flat = false;
    bool offEdges = false;  // a square on the field whose sides do not lie on printed edges
    std::string small;  // how the small-marker stages judged the square on the field
};

MissReason ExplainAdaptiveMiss(const FrameOutcome& out, const scenes::PlacedMarker& placed)
{
    // Goes through all squares of the frame in all four rotations and keeps the smallest distance
    // to the marker's own slot. Each flag stays set once any square has set it, so flat or
    // offEdges can describe a different square from the one that gave the distance.
    MissReason reason;
    const AdaptivePatterns patterns = AdaptivePatternsOf(Markers());
    for (size_t n = 0; n < out.squares.size() / 4; ++n) {
        const Square square = SquareAt(out.squares, n);
        for (int r = 0; r < 4; ++r) {
            // Tested before the strict fit below, which would skip the squares that are only near.
            // A square on the field passes this wider test too, so near tells something new only
            // when outline is false.
            reason.near = reason.near || OnQuad(square, r, placed.field, false, 3.0);
            if (!OnQuad(square, r, placed.field))
                continue;
            reason.outline = true;
            const double side = 0.25 * (cv::norm(square[1] - square[0]) + cv::norm(square[2] - square[1]) +
                                        cv::norm(square[3] - square[2]) + cv::norm(square[0] - square[3]));
            // The edge test is asked only from kLeastEdgeSide upwards, so offEdges being false on
            // a smaller square means that it was not tested here.
            if (side >= kLeastEdgeSide && !CornersOnEdges(out.grey, square))
                reason.offEdges = true;
            if (side < kSmallSide) {
                const SmallJudgement j = JudgeSmallSquare(out.grey, square, patterns);
                char text[160];
                // The rotation is given relative to the true one, r, so r0 means the right way up.
                // With a judged rotation of 1 and a true one of 3, (1 - 3 + 4) % 4 gives r2, half
                // a turn off; adding 4 keeps the remainder from going negative.
                std::snprintf(text, sizeof text, "small side %.1f: %s, border %s, %s, nearest r%d slot %d %.3f, next %.3f",
                              side, j.refined ? "refined" : "traced", j.border ? "even" : "NOT", j.levelled ? "levelled" : "flat",
                              (j.rotation - r + 4) % 4, j.slot, j.best, j.second);
                reason.small = text;
            }
            // A flat patch has no levelled form to compare, so the distance is left as it was, at
            // -1 unless another square has set it.
            if (LevelledPatch(out.grey, square).empty()) {
                reason.flat = true;
                continue;
            }
            // The table is indexed by rotation first and then by slot. Slots count from 1 and the
            // table from 0, hence the 1 taken off.
            const double d = DistancesOf(out.grey, square, patterns)[r][placed.slot - 1];
            if (reason.distance < 0.0 || d < reason.distance)
                reason.distance = d;
        }
    }
    return reason;
}

MissReason ExplainMiss(const FrameOutcome& out, const scenes::PlacedMarker& placed)
{
    // Repeats the comparison for the marker's own slot alone: the square is rectified in the true
    // rotation, stretched, and its difference from the pattern is divided by the pattern's own
    // norm. 0 would be a perfect copy.
    MissReason reason;
    for (size_t n = 0; n < out.squares.size() / 4; ++n) {
        const Square square = SquareAt(out.squares, n);
        for (int r = 0; r < 4; ++r) {
            if (!OnQuad(square, r, placed.field))
                continue;
            cv::Mat patch = RectifySquare(out.upright, square, r);
            StretchPatch(patch);
            const double d =
                cv::norm(patch, Markers().slots[placed.slot - 1].pattern, cv::NORM_RELATIVE | cv::NORM_L2);
            // outline doubles as the sign that a distance has been stored, so it must be set after
            // this test. Set earlier, the first distance would be compared with the initial -1,
            // would not be smaller, and would be lost.
            if (!reason.outline || d < reason.distance)
                reason.distance = d;
            reason.outline = true;
        }
    }
    return reason;
}

FrameOutcome Compose(const cv::Mat& frame, bool adaptive)
{
    // The mode is switched through the shared settings, not through an argument, and they are put
    // back before returning so that the next default run does not inherit the adaptive mode. Calls
    // must therefore not overlap, which is why RunCondition makes them outside its parallel part.
    if (adaptive)
        Settings().adaptive = [] { return true; };
    FrameOutcome out = ComposeFrame(frame);
    ResetSettings();
    return out;
}

// All that RunCondition gathers and the Print functions read. Map entries come into being when
// first counted, so a band in which no marker was drawn has no entry, and PrintTable leaves its
// row out.
struct Report {
    // [detector][condition], [detector][band] for standard, [detector][band] over all.
    std::array<std::map<std::string, Tally>, kDetectorCount> byCondition;
    std::array<std::map<int, Tally>, kDetectorCount> standardBySize, allBySize;
    std::map<std::string, std::vector<double>> distances;  // default pipeline, by condition
    std::map<std::string, std::vector<MissReason>> misses;  // default pipeline, by condition
    std::map<std::string, std::vector<MissReason>> adaptiveMisses;
    std::map<std::string, int> frames;
    std::array<std::map<std::string, int>, kDetectorCount> falseKinds;  // "condition: kind"
};

void Count(Report& report, Detector d, const std::string& condition, const Judged& judged,
           const std::vector<scenes::MarkerPose>& poses)
{
    // Looking the tally up creates it, so a condition gets its row even if its frames hold no
    // markers. The reference stays good while other entries are added, since a std::map does not
    // move its elements.
    Tally& c = report.byCondition[d][condition];
    c.falsePaints += judged.falsePaints;
    for (const std::string& kind : judged.falseKinds)
        ++report.falseKinds[d][condition + ": " + kind];
    for (size_t i = 0; i < poses.size(); ++i) {
        const int band = BandOf(poses[i].width);
        // The band comes from the pose's width, which is the same for all detectors as they look
        // at the same poses. That lets PrintTable take the number of markers from the default
        // pipeline's tally for the whole row.
        for (Tally* t : {&c, &report.allBySize[d][band]}) {
            ++t->placed;
            // The flag adds 1 or 0. Indexing it by pose needs judged.recognised to have an entry
            // for each pose, in the same order.
            t->recognised += judged.recognised[i];
        }
        if (condition == scenes::ConditionName(Condition::Standard)) {
            Tally& s = report.standardBySize[d][band];
            ++s.placed;
            s.recognised += judged.recognised[i];
        }
    }
}

// Explains every marker of a frame that was missed, and lists it on
// standard error when asked.
template <typename Explain>
void NoteMisses(std::vector<MissReason>& into, const Judged& judged, const char* who, const std::string& condition,
                int frame, const scenes::SceneRecipe& recipe, bool list, Explain explain)
{
    // explain gets the marker's index and is called for the missed ones alone, as it goes through
    // the frame's squares again. The reason is stored whether or not it is listed, because
    // PrintMisses counts from what is stored.
    for (size_t m = 0; m < judged.recognised.size(); ++m) {
        if (judged.recognised[m])
            continue;
        const MissReason reason = explain(m);
        into.push_back(reason);
        if (!list)
            continue;
        // The frame number printed is the one given to MakeRecipe, so together with the seed and
        // the condition it leads back to the same scene. A distance of -1.000 in the line means
        // that none was measured.
        const scenes::MarkerPose& pose = recipe.poses[m];
        std::fprintf(stderr,
                     "%s%s frame %d: slot %d, width %.0f, tilt %.0f,%.0f, blur %.2f, motion %.1f, light %.2f-%.2f%s, "
                     "%s %.3f%s %s\n",
                     who, condition.c_str(), frame, recipe.slots[m], pose.width, pose.tiltX, pose.tiltY, recipe.blur,
                     recipe.motionLength, recipe.gradientFrom, recipe.gradientTo, recipe.shadow ? ", shadow" : "",
                     reason.flat      ? "flat"
                     : reason.outline ? "distance"
                     : reason.near    ? "corners off"
                                      : "no outline",
                     reason.distance, reason.offEdges ? ", sides off the printed edges" : "", reason.small.c_str());
    }
}

bool FarCondition(Condition c) { return c == Condition::Far48 || c == Condition::Far24 || c == Condition::Far16; }

// The marker-free photos of the footage folder, sorted by name.
std::vector<fs::path> PhotosIn(const std::string& folder)
{
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The endings are compared as they are, so .JPG is passed over.
    std::vector<fs::path> photos;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".jpg" || ext == ".png")
            photos.push_back(entry.path());
    }
    // The order in which a folder is listed is not specified. Backdrops are picked by position, so
    // without sorting the same seed could give different scenes on another machine.
    std::sort(photos.begin(), photos.end());
    return photos;
}

// Photos of at least 400 x 300, read once: the far conditions' backdrops.
const std::vector<cv::Mat>& Backdrops(const std::string& folder)
{
    // Filled at the first call and kept for the rest of the run: a later call with another folder
    // would still get the photos of the first one.
    static const std::vector<cv::Mat> backdrops = [&] {
        std::vector<cv::Mat> read;
        for (const fs::path& path : PhotosIn(folder)) {
            cv::Mat photo = cv::imread(path.string(), cv::IMREAD_COLOR);
            if (!photo.empty() && photo.cols >= 400 && photo.rows >= 300)
                read.push_back(photo);
        }
        return read;
    }();
    return backdrops;
}

void RunCondition(Report& report, Condition condition, const Options& options, const scenes::PrintLayout& layout)
{
    const std::string name = scenes::ConditionName(condition);
    // Both branches have to give one type, so this is a new vector, which the reference keeps
    // alive to the end of the function. Copying cv::Mat headers shares the pixels, so the photos
    // themselves are not duplicated.
    const std::vector<cv::Mat>& backdrops =
        FarCondition(condition) && !options.footage.empty() ? Backdrops(options.footage) : std::vector<cv::Mat>();
    for (int first = 0; first < options.frames; first += kChunk) {
        const int count = std::min(kChunk, options.frames - first);
        std::vector<scenes::SceneRecipe> recipes(count);
        std::vector<scenes::RenderedScene> ours(count), twins(count);
        // Each pass writes to its own elements of vectors sized beforehand, so the threads need no
        // lock. Recipes depend on the condition, the frame number and the seed, not on which
        // thread draws them.
        cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i) {
                // With allSlots the slots are then shifted by frame and marker so that they wander
                // through the set. For frame 2, marker 1, slot 3 and a set of 10: 14 + 3 + 3 - 1 =
                // 19, remainder 9, so slot 10.
                recipes[i] = scenes::MakeRecipe(condition, first + i, options.seed);
                // The same poses, the markers spread over the whole set.
                if (options.allSlots)
                    for (size_t m = 0; m < recipes[i].slots.size(); ++m)
                        recipes[i].slots[m] =
                            1 + ((first + i) * 7 + int(m) * 3 + recipes[i].slots[m] - 1) % Markers().SlotCount();
                if (!backdrops.empty())
                    recipes[i].backdrop = backdrops[(first + i) % backdrops.size()];
                // Scene and twin share the recipe and differ in the printed pattern and the
                // layout. Ours is chosen by slot, the twin's by the marker's index in the frame,
                // which keeps the ids within one frame apart even when slots repeat.
                ours[i] = scenes::RenderScene(
                    recipes[i], [](size_t, int slot) { return Markers().slots[slot - 1].pattern; }, layout);
                if (options.aruco)
                    twins[i] = scenes::RenderScene(
                        recipes[i], [](size_t i, int) { return bench::ArucoField(static_cast<int>(i)); },
                        bench::kArucoLayout);
            }
        });
        // One frame after another, once the drawing is finished: Compose changes shared settings,
        // the report is not locked, and drawing threads would distort the times measured here.
        for (int i = 0; i < count; ++i) {
            ++report.frames[name];
            const FrameOutcome out =
                Timed(report.byCondition[kDefault][name].seconds, [&] { return Compose(ours[i].frame, false); });
            ++report.byCondition[kDefault][name].frames;
            const Judged judged = JudgeOurs(out, ours[i]);
            Count(report, kDefault, name, judged, recipes[i].poses);
            // Only the default pipeline's distances are kept, those of right matches, for
            // PrintDistances.
            auto& distances = report.distances[name];
            distances.insert(distances.end(), judged.distances.begin(), judged.distances.end());
            if (options.misses)
                NoteMisses(report.misses[name], judged, "", name, first + i, recipes[i], options.listMisses,
                           [&](size_t m) { return ExplainMiss(out, ours[i].placed[m]); });
            if (options.adaptive) {
                const FrameOutcome adaptive =
                    Timed(report.byCondition[kAdaptive][name].seconds, [&] { return Compose(ours[i].frame, true); });
                ++report.byCondition[kAdaptive][name].frames;
                const Judged judgedAdaptive = JudgeOurs(adaptive, ours[i]);
                Count(report, kAdaptive, name, judgedAdaptive, recipes[i].poses);
                if (options.listMisses)
                    for (size_t k = 0; k < judgedAdaptive.falseKinds.size(); ++k)
                        std::fprintf(stderr, "adaptive: %s frame %d: false paint, %s%s\n", name.c_str(), first + i,
                                     judgedAdaptive.falseKinds[k].c_str(), judgedAdaptive.falseWhere[k].c_str());
                if (options.misses)
                    NoteMisses(report.adaptiveMisses[name], judgedAdaptive, "adaptive: ", name, first + i, recipes[i],
                               options.listMisses,
                               [&](size_t m) { return ExplainAdaptiveMiss(adaptive, ours[i].placed[m]); });
            }
            // Frames are counted here and not in Count, as the time per frame divides by them and
            // not by the number of markers.
            if (options.aruco)
                ++report.byCondition[kAruco][name].frames;
            if (options.aruco)
                Count(report, kAruco, name,
                      JudgeAruco(Timed(report.byCondition[kAruco][name].seconds,
                                       [&] { return bench::DetectAruco(twins[i].frame); }),
                                 twins[i]),
                      recipes[i].poses);
        }
    }
}

std::string Recall(const Tally& t)
{
    // Gives 0.000 when nothing was placed, which avoids a division by zero.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", t.placed ? static_cast<double>(t.recognised) / t.placed : 0.0);
    return text;
}

std::vector<Detector> Shown(const Options& options)
{
    // The tables' columns follow this order, and PrintTable calls it anew for the heading, the
    // rule and the rows, so they stay in step. The default pipeline is in it whatever the options,
    // as its tallies decide which rows exist.
    std::vector<Detector> shown{kDefault};
    if (options.adaptive)
        shown.push_back(kAdaptive);
    if (options.aruco)
        shown.push_back(kAruco);
    return shown;
}

template <typename Key>
void PrintTable(const char* title, const char* keyName, const std::vector<std::pair<Key, std::string>>& rows,
                const std::array<std::map<Key, Tally>, kDetectorCount>& tallies, const Options& options,
                bool falsePaints)
{
    // falsePaints brings in the columns for the time per frame as well, as both are known by
    // condition only. With three detectors the table then has 2 + 9 columns, otherwise 2 + 3.
    std::printf("\n%s\n\n| %s | markers |", title, keyName);
    for (Detector d : Shown(options))
        std::printf(" %s |", kDetectorNames[d]);
    if (falsePaints)
        for (Detector d : Shown(options))
            std::printf(" false, %s |", kDetectorNames[d]);
    if (falsePaints)
        for (Detector d : Shown(options))
            std::printf(" ms/frame, %s |", kDetectorNames[d]);
    std::printf("\n|---|---|");
    for (size_t i = 0; i < Shown(options).size() * (falsePaints ? 3 : 1); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const auto& [key, label] : rows) {
        // The lookups for the other detectors below are not checked against end(). They hold
        // because RunCondition counts the same poses for each detector shown, so a key present for
        // the default pipeline is present for them too.
        const auto found = tallies[kDefault].find(key);
        if (found == tallies[kDefault].end())
            continue;
        std::printf("| %s | %d |", label.c_str(), found->second.placed);
        for (Detector d : Shown(options)) {
            const auto t = tallies[d].find(key);
            std::printf(" %s (%d) |", Recall(t->second).c_str(), t->second.recognised);
        }
        if (falsePaints)
            for (Detector d : Shown(options))
                std::printf(" %d |", tallies[d].find(key)->second.falsePaints);
        if (falsePaints)
            for (Detector d : Shown(options)) {
                // Seconds become milliseconds per frame: 1.5 s over 300 frames prints 5.00.
                const Tally& t = tallies[d].find(key)->second;
                std::printf(" %.2f |", t.frames ? 1000.0 * t.seconds / t.frames : 0.0);
            }
        std::printf("\n");
    }
}

double Quantile(std::vector<double> values, double q)
{
    // Takes the list by value because it sorts it. The position is q times the size, rounded down
    // and held to the last element: of 4 values the median is the third, and q = 1 would point
    // past the end without the limit, so it gives the largest.
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
}

void PrintDistances(const Report& report, const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::printf("\nDefault pipeline, distances of the right matches (limit %.2f)\n\n", kMatchLimit);
    std::printf("| condition | median | 90%% | 99%% | largest |\n|---|---|---|---|---|\n");
    for (const auto& [key, label] : rows) {
        const auto found = report.distances.find(key);
        if (found == report.distances.end())
            continue;
        const std::vector<double>& d = found->second;
        std::printf("| %s | %.3f | %.3f | %.3f | %.3f |\n", label.c_str(), Quantile(d, 0.5), Quantile(d, 0.9),
                    Quantile(d, 0.99), Quantile(d, 1.0));
    }
}

void PrintMisses(const Report& report, const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::printf("\nDefault pipeline, why markers were missed\n\n");
    std::printf("| condition | misses | no outline | outline, distance over the limit (smallest .. largest) |\n");
    std::printf("|---|---|---|---|\n");
    for (const auto& [key, label] : rows) {
        const auto found = report.misses.find(key);
        if (found == report.misses.end())
            continue;
        int noOutline = 0;
        std::vector<double> d;
        // Both branches must be of type void for the conditional to compile, hence the cast of the
        // count.
        for (const MissReason& m : found->second)
            m.outline ? d.push_back(m.distance) : void(++noOutline);
        std::sort(d.begin(), d.end());
        std::printf("| %s | %zu | %d | %zu (%.3f .. %.3f) |\n", label.c_str(), found->second.size(), noOutline,
                    d.size(), d.empty() ? 0.0 : d.front(), d.empty() ? 0.0 : d.back());
    }
    // NoteMisses is handed an entry for each condition run in adaptive mode, even one without
    // misses, so an empty map means that the mode was left out and there is no second table.
    if (report.adaptiveMisses.empty())
        return;
    std::printf("\nAdaptive mode, why markers were missed (a distance below the limit: the square was passed over, "
                "or another slot was nearer)\n\n");
    std::printf("| condition | misses | no outline | a square near, corners off | too flat | distance below the "
                "limit | distance over the limit (smallest .. largest) |\n|---|---|---|---|---|---|---|\n");
    for (const auto& [key, label] : rows) {
        const auto found = report.adaptiveMisses.find(key);
        if (found == report.adaptiveMisses.end())
            continue;
        int none = 0, near = 0, flat = 0, below = 0;
        std::vector<double> d;
        for (const MissReason& m : found->second) {
            // Each miss goes into one column, and the order decides which. A measured distance
            // comes before flat, which another square may have set, and flat comes before near,
            // which is also true of any square on the field.
            if (m.distance >= kMatchLimit)
                d.push_back(m.distance);
            else if (m.distance >= 0.0)
                ++below;
            else if (m.flat)
                ++flat;
            else if (m.near)
                ++near;
            else
                ++none;
        }
        // Sorted so that the first and last values are the smallest and largest printed.
        std::sort(d.begin(), d.end());
        std::printf("| %s | %zu | %d | %d | %d | %d | %zu (%.3f .. %.3f) |\n", label.c_str(), found->second.size(),
                    none, near, flat, below, d.size(), d.empty() ? 0.0 : d.front(), d.empty() ? 0.0 : d.back());
    }
}

// Marker-free real footage: nothing should be painted.
void RunFootage(const Options& options)
{
    std::printf("\nMarker-free footage (%s)\n\n", options.footage.c_str());
    std::vector<fs::path> videos;
    // A missing folder ends up as an empty list through the error code, and so as the message
    // below instead of an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(options.footage, error)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".avi" || ext == ".mp4" || ext == ".mkv" || ext == ".mov")
            videos.push_back(entry.path());
    }
    // Leaves the function altogether, so the photos further down are looked at only when the
    // folder has at least one video.
    if (videos.empty()) {
        std::printf("No videos there: skipped (Debian's opencv-doc package brings them: apt-get install "
                    "opencv-doc).\n");
        return;
    }
    std::sort(videos.begin(), videos.end());
    std::printf("| video | frames | default: frames painted (paints) |");
    if (options.adaptive)
        std::printf(" adaptive: frames painted (paints) |");
    if (options.aruco)
        std::printf(" ArUco: frames with detections (detections) |");
    std::printf("\n|---|---|---|%s%s\n", options.adaptive ? "---|" : "", options.aruco ? "---|" : "");
    for (const fs::path& video : videos) {
        // A video that cannot be opened gives no frames: the loop ends at once and its row shows
        // zeros.
        cv::VideoCapture capture(video.string());
        std::array<int, kDetectorCount> frames{}, paints{};
        int total = 0;
        cv::Mat frame;
        while (capture.read(frame)) {
            ++total;
            for (Detector d : Shown(options)) {
                int n = 0;
                if (d == kAruco) {
                    n = static_cast<int>(bench::DetectAruco(frame).size());
                } else {
                    // No marker is in the footage, so each match counts as a paint that should not
                    // be there, with no judging of corners.
                    const FrameOutcome out = Compose(frame, d == kAdaptive);
                    n = static_cast<int>(out.matches.size());
                    for (const SquareMatch& m : out.matches)
                        if (options.listMisses) {
                            const Square q = SquareAt(out.squares, m.square);
                            std::fprintf(stderr, "%s: %s frame %d: painted slot %d at %.3f, corners %d,%d %d,%d %d,%d %d,%d\n",
                                         kDetectorNames[d], video.filename().c_str(), total - 1, m.slot, m.distance,
                                         q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y);
                        }
                }
                // frames counts a picture once however many paints it has, while paints adds them
                // all: pictures with 0, 2 and 1 paints give 2 (3).
                frames[d] += n > 0;
                paints[d] += n;
            }
        }
        std::printf("| %s | %d |", video.filename().c_str(), total);
        for (Detector d : Shown(options))
            std::printf(" %d (%d) |", frames[d], paints[d]);
        std::printf("\n");
    }
    const std::vector<fs::path> photos = PhotosIn(options.footage);
    // Counted afresh for the photos, which share one row; the counts of the videos belong to their
    // own loop.
    std::array<int, kDetectorCount> frames{}, paints{};
    for (const fs::path& path : photos) {
        const cv::Mat photo = cv::imread(path.string(), cv::IMREAD_COLOR);
        if (photo.empty())
            continue;
        for (Detector d : Shown(options)) {
            const int n = d == kAruco ? static_cast<int>(bench::DetectAruco(photo).size())
                                      : static_cast<int>(Compose(photo, d == kAdaptive).matches.size());
            if (n > 0 && options.listMisses)
                std::fprintf(stderr, "%s: %s: %d painted\n", kDetectorNames[d], path.filename().c_str(), n);
            frames[d] += n > 0;
            paints[d] += n;
        }
    }
    std::printf("| the folder's %zu photos |  |", photos.size());
    for (Detector d : Shown(options))
        std::printf(" %d (%d) |", frames[d], paints[d]);
    std::printf("\n");
}

std::vector<Condition> ChosenConditions(const Options& options)
{
    if (options.conditions.empty())
        return scenes::AllConditions();
    std::vector<Condition> chosen;
    // Going through the library's list keeps its order, whatever order was asked for, and takes a
    // name given twice once. A name that matches no condition adds nothing.
    for (Condition c : scenes::AllConditions())
        if (std::find(options.conditions.begin(), options.conditions.end(), scenes::ConditionName(c)) !=
            options.conditions.end())
            chosen.push_back(c);
    return chosen;
}

int Run(const Options& options)
{
    // The set has to be loaded first, as the scenes are printed from Markers() and the pipeline
    // matches against it. A set with problems ends the run with status 1 before anything is drawn.
    LoadMarkerSet(options.markers);
    if (!Markers().problems.empty()) {
        std::fprintf(stderr, "recognition_report: %s", DescribeLoadProblems(Markers()).c_str());
        return 1;
    }
    scenes::PrintLayout layout;
    if (options.layout.size() == 3)
        layout = {options.layout[0], options.layout[1], options.layout[2]};
    const std::vector<Condition> conditions = ChosenConditions(options);

    Report report;
    std::vector<std::pair<std::string, std::string>> conditionRows;
    // All conditions are run before anything is printed, because the tables by width add up over
    // them.
    for (Condition c : conditions) {
        RunCondition(report, c, options, layout);
        conditionRows.emplace_back(scenes::ConditionName(c), scenes::ConditionName(c));
    }
    std::printf("Recognition report: seed %llu, %d frames per condition at 640x480, markers from %s, printed "
                "field %d, border %d, margin %d\n",
                static_cast<unsigned long long>(options.seed), options.frames, options.markers.c_str(), layout.field,
                layout.border, layout.margin);
    std::printf("A marker counts as recognised when a match of its slot lies on its field, corners in the matched "
                "rotation;\nany other match is a false paint. Recall (recognised markers in brackets).\n");
    PrintTable("Recall by condition", "condition", conditionRows, report.byCondition, options, true);
    std::vector<std::pair<int, std::string>> bandRows;
    for (size_t b = 0; b + 1 < kBandEdges.size(); ++b)
        bandRows.emplace_back(static_cast<int>(b), BandName(static_cast<int>(b)));
    // Without the standard condition among those chosen there is nothing in these tallies, and the
    // table would be a bare heading.
    if (!report.standardBySize[kDefault].empty())
        PrintTable("Recall by printed width, standard conditions", "width", bandRows, report.standardBySize, options,
                   false);
    PrintTable("Recall by printed width, all conditions", "width", bandRows, report.allBySize, options, false);
    PrintDistances(report, conditionRows);
    if (options.misses)
        PrintMisses(report, conditionRows);
    std::printf("\nFalse paints, what they lie on\n\n");
    for (Detector d : Shown(options))
        for (const auto& [kind, count] : report.falseKinds[d])
            std::printf("- %s, %s: %d\n", kDetectorNames[d], kind.c_str(), count);
    if (!options.footage.empty())
        RunFootage(options);
    return 0;
}

}  // namespace
}  // namespace ostrevim

int main(int argc, char** argv)
{
    // The members' initial values are the defaults; an option not given on the command line leaves
    // its member as it is.
    ostrevim::Options options;
    CLI::App app{"Recall and false paints of the pipeline and of ArUco on the scene library's conditions"};
    app.add_option("--frames", options.frames, "frames per condition")->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "scene seed");
    app.add_option("--conditions", options.conditions, "only these conditions (names as printed)")->delimiter(',');
    app.add_option("--markers", options.markers, "marker folder: its patterns are printed and looked for");
    app.add_option("--layout", options.layout, "print layout FIELD,BORDER,MARGIN in pattern pixels")
        ->delimiter(',')
        ->expected(3);
    app.add_option("--footage", options.footage, "folder of marker-free videos (\"\" to skip)");
    // The exclamation mark makes the flag store false, so giving --no-aruco turns off a member
    // that starts out true. The same holds for --no-adaptive.
    app.add_flag("!--no-aruco", options.aruco, "leave ArUco out");
    app.add_flag("!--no-adaptive", options.adaptive, "leave the adaptive mode out");
    app.add_flag("--all-slots", options.allSlots,
                 "spread the scenes' markers over every slot of the set (a set of more than three)");
    app.add_flag("--misses", options.misses, "say why the default pipeline and the adaptive mode missed markers");
    app.add_flag("--list-misses", options.listMisses,
                 "with --misses, each miss (and each false paint of the adaptive mode) on standard error");
    // The macro returns from main by itself after a help request or a parsing error, so Run is
    // reached only with options that passed their checks.
    CLI11_PARSE(app, argc, argv);
    return ostrevim::Run(options);
}
