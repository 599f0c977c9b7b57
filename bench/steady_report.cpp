// Steady paint report: the scene library's time sequences (still markers, a
// hand-held camera, a marker leaving and coming back, things in front, and
// scenes that try to fool a tracker) run frame by frame through each method,
// and where and when each paints compared with the ground truth: corner
// jitter, corner error, frames in view but not painted, paints held after a
// marker has gone, extra and wrong paints, what is left showing the frame,
// paints on what is no longer there, and time. Deterministic for a seed
// (times aside).

#include "aruco_twin.h"
#include "held_judge.h"
#include "in_front_judge.h"
#include "paint_judge.h"

#include "frame_driver.h"
#include "markers/marker_set.h"
#include "run_settings.h"
#include "square_rotation.h"
#include "scenes/sequences.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace ostrevim {
namespace {

namespace fs = std::filesystem;
using scenes::Sequence;
using scenes::SequenceFrame;
using scenes::SequenceKind;

using bench::PaintedQuad;

// Each chunk is drawn before a method is timed on it, so the drawing threads don't compete with
// the timed calls. The size also caps memory: at most 16 frames per kind of art are held at a
// time.
constexpr int kChunk = 16;  // frames drawn at once (in parallel) before the methods see them

// What a method paints on a frame, and where its paints leave the frame showing.
struct Painted {
    // Scored by the paint judge and the held judge; showing goes to the in-front judge instead.
    std::vector<PaintedQuad> quads;
    std::vector<bench::PaintShowing> showing;
};

// A method for one run of a sequence: frames in order, one call per frame.
// A fresh one per run, so a method may keep what it needs from frame to frame.
using Painter = std::function<Painted(const cv::Mat& frame)>;

// For methods that cover the whole of each square: every quad also gets a showing entry with the
// same slot and corners, and its last two members left empty.
Painted Quads(std::vector<PaintedQuad> quads)
{
    // The showing entries are built from quads before it is moved from; after the move the loop
    // would have nothing dependable to read.
    Painted painted;
    for (const PaintedQuad& q : quads)
        painted.showing.push_back({q.slot, q.corners, {}, {}});
    painted.quads = std::move(quads);
    return painted;
}

// Which frames a method sees, and so which quad of each marker is its truth:
// our printed markers (the field, which our pipeline paints over), or their
// ArUco twins at the same poses (the black border's outer corners, which the
// detector finds).
enum class Art { Ours, ArucoTwin };

// The judges have to measure against the quad the method's own frames were drawn for. Scoring a
// twin's detections against the field would count the width of the border as corner error.
bench::Truth TruthFor(Art art) { return art == Art::Ours ? bench::Truth::Field : bench::Truth::Border; }

// One row of the comparison. The name is the key under which results are stored and looked up, so
// it must be unique; the title is only printed.
struct Method {
    std::string name;   // as --method takes it
    std::string title;  // in the table
    Art art;
    // A factory rather than a painter: RunSequence calls it once per sequence, so a tracker's
    // state can't carry over from one sequence into the next. The argument is the sequence's frame
    // rate, which only the steady methods use.
    std::function<Painter(double fps)> start;
    // Looked at only when no method is named; naming a method runs it whatever this says.
    bool byDefault = true;  // run without --method
};

// Today's pipeline: each match paints its square in the matched rotation.
std::vector<PaintedQuad> PaintsOf(const FrameOutcome& out)
{
    // A match names its square by index into the same outcome's squares, so both must come from
    // one ComposeFrame call. The last member is the tracked flag, false here because these paints
    // come straight from a match on this frame.
    std::vector<PaintedQuad> paints;
    for (const SquareMatch& m : out.matches)
        paints.push_back({m.slot, RotatedCorners(SquareAt(out.squares, m.square), m.rotation), false});
    return paints;
}

// Keeps nothing between frames, so each frame is judged on what it shows by itself.
Painter OurPipeline(bool adaptive)
{
    return [adaptive](const cv::Mat& frame) {
        // The settings are shared by the whole program, and the methods take turns in one process.
        // Each call therefore sets what it needs and resets afterwards; without the reset, an
        // adaptive run would leave the next method adaptive too.
        if (adaptive)
            Settings().adaptive = [] { return true; };
        // PaintsOf builds its own list from the temporary outcome, so nothing here refers to that
        // outcome once the statement ends.
        std::vector<PaintedQuad> paints = PaintsOf(ComposeFrame(frame));
        ResetSettings();
        return Quads(std::move(paints));
    };
}

// The steady mode, with its tracker kept for the run.
Painter SteadyPipeline(bool adaptive, double fps)
{
    // A std::function must be copyable, and its copies should go on with the same tracker, hence
    // shared ownership. The tracker lives as long as the last copy of the painter.
    auto tracker = std::make_shared<SteadyTracker>(MakeSteadyTracker(fps));
    return [adaptive, tracker](const cv::Mat& frame) {
        if (adaptive)
            Settings().adaptive = [] { return true; };
        // Set again on every call, because the reset at the end of the previous call, by this or
        // another method, cleared it.
        Settings().steady = [] { return true; };
        // The tracker is handed in by pointer and carries its state to the next call, so frames
        // must arrive in order, with none skipped or repeated.
        const FrameOutcome out = ComposeFrame(frame, tracker.get());
        ResetSettings();
        // Not built with Quads, because these paints say for themselves where the frame shows
        // through and which of them were tracked; Quads would drop both.
        Painted painted;
        for (const Paint& p : out.paints) {
            painted.quads.push_back({p.slot, p.corners, p.tracked});
            painted.showing.push_back({p.slot, p.corners, p.showFrame, p.showAt});
        }
        return painted;
    };
}

// ArUco's id n stands for slot n + 1 (see ArtFor); other ids have no picture
// to paint, as in a program that knows three markers.
Painter Aruco(bool subPixel, bool aruco3)
{
    // Made once per run and shared by every call, so setting up the parameters is not part of the
    // time measured per frame.
    cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    if (subPixel)
        parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    parameters->useAruco3Detection = aruco3;
    return [parameters](const cv::Mat& frame) {
        std::vector<PaintedQuad> paints;
        // With three slots, ids 0, 1 and 2 become slots 1, 2 and 3, and id 3 is dropped here. A
        // dropped id therefore never reaches the judges as a paint.
        for (const bench::ArucoFound& found : bench::DetectAruco(frame, parameters))
            if (found.id < Markers().SlotCount())
                paints.push_back({found.id + 1, bench::InPairingOrder(found), false});
        return Quads(std::move(paints));
    };
}

// Both the source of the names that --method accepts and the order of the rows in the tables. It
// is built on the first call and shared afterwards, so the reference stays valid for the whole
// program.
const std::vector<Method>& AllMethods()
{
    static const std::vector<Method> methods{
        {"default", "default", Art::Ours, [](double) { return OurPipeline(false); }},
        {"adaptive", "adaptive", Art::Ours, [](double) { return OurPipeline(true); }},
        {"steady", "steady", Art::Ours, [](double fps) { return SteadyPipeline(false, fps); }},
        {"adaptive-steady", "adaptive, steady", Art::Ours, [](double fps) { return SteadyPipeline(true, fps); }},
        {"aruco", "ArUco", Art::ArucoTwin, [](double) { return Aruco(false, false); }},
        {"aruco-subpix", "ArUco, sub-pixel corners", Art::ArucoTwin, [](double) { return Aruco(true, false); }},
        // Only when asked: on these sequences it finds what the classic one
        // finds, and only its time differs.
        {"aruco3", "ArUco 3", Art::ArucoTwin, [](double) { return Aruco(false, true); }, false},
    };
    return methods;
}

// Has to equal a name in AllMethods. When that method is not among those run, the ratio column
// shows a dash.
constexpr const char* kTimeReference = "aruco";  // the method times are compared with

// What the cross-dissolves go to: street footage and a photograph, read once.
struct Incoming {
    // Left empty when the sequence is not chosen or the file can't be read; the library then uses
    // its own street.
    std::vector<cv::Mat> footage;
    double footageFps = 0.0;
    cv::Mat photo;
};

// The defaults give plain art with nothing to dissolve to. An empty photo is passed on as the
// background and stands for the textured one.
scenes::SequenceArt ArtFor(Art art, const cv::Mat& photo, SequenceKind kind = SequenceKind::Still,
                           const Incoming& incoming = {})
{
    scenes::SequenceArt sequenceArt;
    sequenceArt.background = photo;
    // Footage that could not be read is passed on as an empty list, which leaves the choice to the
    // library.
    if (kind == SequenceKind::DissolveToFootage) {
        sequenceArt.incoming = incoming.footage;
        sequenceArt.incomingFps = incoming.footageFps;
    } else if (kind == SequenceKind::DissolveToPhoto && !incoming.photo.empty()) {
        // A photograph is a list of one picture. The check on empty keeps an unread photograph
        // from becoming a list that holds one empty image, which would not be the same as an empty
        // list.
        sequenceArt.incoming = {incoming.photo};
    }
    if (art == Art::Ours) {
        // Slots count from 1 and the marker set's array from 0. The set is looked up when the
        // function is called, so LoadMarkerSet must have run by then.
        sequenceArt.field = [](size_t, int slot) { return Markers().slots[slot - 1].pattern; };
    } else {
        // The inverse of the mapping in Aruco: slot 1 is drawn with id 0, and id 0 is reported
        // back as slot 1.
        sequenceArt.field = [](size_t, int slot) { return bench::ArucoField(slot - 1); };
        sequenceArt.layout = bench::kArucoLayout;
    }
    return sequenceArt;
}

// Debian's opencv-doc: street footage and photographs for the dissolves.
constexpr const char* kSampleData = "/usr/share/doc/opencv-doc/examples/data";

// Filled in by the command line in main and only read afterwards. The initial values are what runs
// when an option is left out.
struct Options {
    std::uint64_t seed = 1;
    int frames = 0;  // 0: whole sequences
    // Empty means no restriction, except that methods outside the default set are then left out.
    std::vector<std::string> sequences, methods;
    std::string markers = OSTREVIM_MARKER_DIR;
    std::string photo;
    std::string footage = std::string(kSampleData) + "/vtest.avi";
    std::string dissolvePhoto = std::string(kSampleData) + "/leuvenA.jpg";
    std::string writeVideo;
    bool list = false;
};

// The result follows the order of all, not of names, and a name given twice has no further effect:
// "aruco,steady" runs steady first, then aruco. Names that match nothing are passed over silently,
// so they are checked on the command line.
template <typename T, typename NameOf>
std::vector<T> Chosen(const std::vector<T>& all, const std::vector<std::string>& names, NameOf nameOf)
{
    std::vector<T> chosen;
    for (const T& item : all)
        if (names.empty() || std::find(names.begin(), names.end(), nameOf(item)) != names.end())
            chosen.push_back(item);
    return chosen;
}

// The limit can only shorten a sequence: with a limit of 100, one of 300 frames gives 100 and one
// of 80 still gives 80.
int FramesOf(SequenceKind kind, const Options& options)
{
    return options.frames > 0 ? std::min(options.frames, scenes::SequenceLength(kind)) : scenes::SequenceLength(kind);
}

// Frames first .. first + count of a sequence, drawn in parallel.
std::vector<SequenceFrame> DrawChunk(const Sequence& sequence, int first, int count)
{
    // Sized beforehand so that each thread writes only its own elements and no lock is needed.
    // Sequence::Frame is called from several threads at once on the same object, so it must stay
    // free of unguarded shared state.
    std::vector<SequenceFrame> frames(count);
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            frames[i] = sequence.Frame(first + i);
    });
    return frames;
}

// The members are filled by position at the end of RunSequence, so a change of order here has to
// be made there too.
struct Result {
    bench::PaintTally tally;
    bench::InFrontTally inFront;
    bench::HeldTally held;
    // Divided by tally.frames for the time per frame in the tables.
    double seconds = 0.0;  // in the method's calls
};

// Plays one sequence to all methods and collects their scores. Painters, judges and seconds are
// parallel lists, where index m belongs to methods[m].
std::map<std::string, Result> RunSequence(SequenceKind kind, const std::vector<Method>& methods,
                                          const Options& options, const cv::Mat& photo, const Incoming& incoming)
{
    // One sequence per kind of art, shared by the methods that see it and drawn only if one of
    // them needs it. Both are made from the same kind and seed, which is what makes the scores of
    // our markers and their twins comparable.
    std::map<Art, std::unique_ptr<Sequence>> sequences;
    for (const Method& method : methods)
        if (!sequences.count(method.art))
            sequences[method.art] =
                std::make_unique<Sequence>(kind, options.seed, ArtFor(method.art, photo, kind, incoming));
    std::vector<Painter> painters;
    std::vector<bench::PaintJudge> judges;
    std::vector<bench::InFrontJudge> inFrontJudges;
    std::vector<bench::HeldJudge> heldJudges;
    std::vector<double> seconds(methods.size(), 0.0);
    for (const Method& method : methods) {
        painters.push_back(method.start(scenes::SequenceFps(kind)));
        judges.emplace_back(TruthFor(method.art), options.list);
        heldJudges.emplace_back(TruthFor(method.art), options.list);
        // Takes no truth quad, unlike the other two judges; it is given what the paints leave
        // showing instead.
        inFrontJudges.emplace_back(options.list);
    }

    const int frames = FramesOf(kind, options);
    // The progress line rewrites itself with carriage returns, which would only clutter a log
    // file.
    const bool progress = isatty(fileno(stderr));
    // The last chunk may be short: 40 frames go as 16, 16 and 8.
    for (int first = 0; first < frames; first += kChunk) {
        const int count = std::min(kChunk, frames - first);
        std::map<Art, std::vector<SequenceFrame>> drawn;
        for (const auto& [art, sequence] : sequences)
            drawn[art] = DrawChunk(*sequence, first, count);
        // Each method takes the whole chunk before the next one starts. Its own calls still run in
        // frame order across chunks, which is all that trackers and judges need.
        for (size_t m = 0; m < methods.size(); ++m) {
            for (const SequenceFrame& frame : drawn[methods[m].art]) {
                const auto start = std::chrono::steady_clock::now();
                // Only this call is inside the clock; drawing and judging are left out of the
                // time.
                const Painted paints = painters[m](frame.frame);
                seconds[m] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // The judges see every frame, also those without paints, since misses and gaps can
                // only be counted from frames where nothing was painted.
                judges[m].Judge(paints.quads, frame);
                inFrontJudges[m].Judge(paints.showing, frame);
                heldJudges[m].Judge(paints.quads, frame);
            }
        }
        if (progress)
            std::fprintf(stderr, "\r%s: %d of %d frames", scenes::SequenceName(kind).c_str(), first + count, frames);
    }
    // Ends the rewritten line, so that the events below start on a line of their own.
    if (progress)
        std::fprintf(stderr, "\n");
    std::map<std::string, Result> results;
    for (size_t m = 0; m < methods.size(); ++m) {
        results[methods[m].name] = {judges[m].Result(), inFrontJudges[m].Result(), heldJudges[m].Result(),
                                    seconds[m]};
        // The lists are reached by pointer to avoid copying them. They go to standard error, which
        // keeps the tables on standard output clean for redirection.
        for (const auto* events : {&judges[m].Events(), &heldJudges[m].Events(), &inFrontJudges[m].Events()})
            for (const std::string& line : *events)
                std::fprintf(stderr, "%s, %s: %s\n", scenes::SequenceName(kind).c_str(), methods[m].name.c_str(),
                             line.c_str());
    }
    return results;
}

// Gives a fixed number of decimals, so 0.1234 with 2 becomes "0.12". Text beyond the buffer's 31
// characters would be cut off, not overrun.
std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Prints a Markdown table. It needs a result for each pair of kind and method, since a missing one
// makes at() throw.
void PrintTable(const std::vector<SequenceKind>& kinds, const std::vector<Method>& methods,
                const std::map<SequenceKind, std::map<std::string, Result>>& results)
{
    std::printf("| sequence | method | corner jitter, px | corner error, px | in view, not painted: frames (gaps, "
                "longest) | held after gone | extra paints | wrong paints | tracked paints | ms per frame | "
                "time / ArUco |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (SequenceKind kind : kinds) {
        const std::map<std::string, Result>& byMethod = results.at(kind);
        // Looked up per sequence, so a ratio always compares two methods on the same scenes.
        const auto reference = byMethod.find(kTimeReference);
        for (const Method& method : methods) {
            const Result& r = byMethod.at(method.name);
            const bench::PaintTally& t = r.tally;
            // Turned paints are shown as a part of the wrong ones: 5 wrong with 2 turned reads "5
            // (2 turned)".
            const std::string wrong =
                std::to_string(t.wrong) + (t.turned ? " (" + std::to_string(t.turned) + " turned)" : "");
            // A dash also stands in when the reference took no measurable time, which avoids
            // dividing by zero. Otherwise 0.6 s against 0.4 s reads "1.50".
            const std::string ratio = reference == byMethod.end() || reference->second.seconds <= 0.0
                                          ? "-"
                                          : Fixed(r.seconds / reference->second.seconds, 2);
            // A negative jitter and an error count of zero both mean there was nothing to measure,
            // so they print as dashes rather than as perfect scores. The time is per frame: 2.4 s
            // over 300 frames gives 8.00 ms.
            std::printf("| %s (%d frames, %d in view) | %s | %s | %s | %d (%d, %d) | %d | %d | %s | %d | %s | %s |\n",
                        scenes::SequenceName(kind).c_str(), t.frames, t.inView, method.title.c_str(),
                        t.jitter < 0.0 ? "-" : Fixed(t.jitter, 3).c_str(),
                        t.errorCount ? Fixed(t.Error(), 2).c_str() : "-", t.missed, t.gaps, t.longestGap,
                        t.heldAfterGone, t.extra, wrong.c_str(), t.tracked,
                        Fixed(1000.0 * r.seconds / std::max(1, t.frames), 2).c_str(), ratio.c_str());
        }
    }
}

// What each method leaves showing the frame inside the fields it paints.
void PrintInFrontTable(const std::vector<SequenceKind>& kinds, const std::vector<Method>& methods,
                       const std::map<SequenceKind, std::map<std::string, Result>>& results)
{
    std::printf("\n| sequence | method | hand in front: IoU mean (10th percentile) | pen: IoU mean | nothing in front: "
                "field left unpainted, mean (worst) | half or more visible, not painted | ms per frame |\n"
                "|---|---|---|---|---|---|---|\n");
    for (SequenceKind kind : kinds)
        for (const Method& method : methods) {
            const Result& r = results.at(kind).at(method.name);
            const bench::InFrontTally& t = r.inFront;
            // A sequence with no hand in front has no samples, and a dash keeps that apart from an
            // overlap of zero.
            const std::string hand = t.handIou.empty() ? "-"
                                                       : Fixed(bench::InFrontTally::Mean(t.handIou), 2) + " (" +
                                                             Fixed(bench::InFrontTally::Tenth(t.handIou), 2) + ")";
            const std::string pen = t.penIou.empty() ? "-" : Fixed(bench::InFrontTally::Mean(t.penIou), 2);
            // The tally holds fractions and the table shows percent: a sum of 1.5 over 300 samples
            // is a mean of 0.50 %. The count is tested first because it is the divisor.
            const std::string unpainted =
                t.unpaintedCount ? Fixed(100.0 * t.unpaintedSum / t.unpaintedCount, 2) + " % (" +
                                       Fixed(100.0 * t.unpaintedWorst, 1) + " %)"
                                 : "-";
            std::printf("| %s | %s | %s | %s | %s | %d of %d | %s |\n", scenes::SequenceName(kind).c_str(),
                        method.title.c_str(), hand.c_str(), pen.c_str(), unpainted.c_str(), t.halfVisibleUnpainted,
                        t.halfVisible, Fixed(1000.0 * r.seconds / std::max(1, r.tally.frames), 2).c_str());
        }
}

// Whether what is painted is there: on the sequences that try to fool a tracker.
void PrintHeldTable(const std::vector<SequenceKind>& kinds, const std::vector<Method>& methods,
                    const std::map<SequenceKind, std::map<std::string, Result>>& results)
{
    // The heading goes through printf as a format, so each percent sign in it has to be doubled.
    std::printf("\n| sequence | method | paints on a marker under 2 %% visible | paints on a near-black marker | paints "
                "away from every marker | worst corner, px | paints with a corner over 3 px off | paints over another "
                "marker (most of its field) |\n|---|---|---|---|---|---|---|---|\n");
    for (SequenceKind kind : kinds)
        for (const Method& method : methods) {
            // worstOver is a fraction of the field and is printed as percent, beside the number of
            // such paints.
            const bench::HeldTally& t = results.at(kind).at(method.name).held;
            std::printf("| %s | %s | %d | %d | %d | %s | %d | %d (%s %%) |\n", scenes::SequenceName(kind).c_str(),
                        method.title.c_str(), t.faint, t.nearBlack, t.away, Fixed(t.worstCorner, 1).c_str(), t.astray,
                        t.over, Fixed(100.0 * t.worstOver, 1).c_str());
        }
}

// Writes [[x, y], ...] in the quad's own corner order. Starting from an explicit array makes the
// value a list from the outset, not null.
nlohmann::ordered_json QuadJson(const scenes::Quad& quad)
{
    nlohmann::ordered_json corners = nlohmann::ordered_json::array();
    for (const cv::Point2f& p : quad)
        corners.push_back({p.x, p.y});
    return corners;
}

// The sequences as lossless videos (FFV1 in Matroska) with their ground truth
// beside them, one JSON object per frame.
int WriteVideos(const std::vector<SequenceKind>& kinds, const Options& options, const cv::Mat& photo,
                const Incoming& incoming)
{
    // The error is not looked at here: if the folder could not be made, opening the files below
    // fails and is reported there.
    std::error_code error;
    fs::create_directories(options.writeVideo, error);
    for (SequenceKind kind : kinds) {
        // Only our own markers are written, not the ArUco twins, and the chosen methods play no
        // part.
        const Sequence sequence(kind, options.seed, ArtFor(Art::Ours, photo, kind, incoming));
        const fs::path video = fs::path(options.writeVideo) / (scenes::SequenceName(kind) + ".mkv");
        const fs::path truth = fs::path(options.writeVideo) / (scenes::SequenceName(kind) + ".truth.jsonl");
        cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('F', 'F', 'V', '1'), sequence.Fps(),
                               scenes::kSequenceSize);
        std::ofstream lines(truth);
        // When both files fail, the message names the truth file. Returning here leaves the
        // sequences already written in place.
        if (!writer.isOpened() || !lines) {
            std::fprintf(stderr, "steady report: cannot write %s\n", (!lines ? truth : video).c_str());
            return 1;
        }
        const int frames = FramesOf(kind, options);
        for (int first = 0; first < frames; first += kChunk) {
            // Frames are drawn in parallel within a chunk but written one after another, so line n
            // of the truth file belongs to frame n of the video.
            for (const SequenceFrame& frame : DrawChunk(sequence, first, std::min(kChunk, frames - first))) {
                writer.write(frame.frame);
                nlohmann::ordered_json markers = nlohmann::ordered_json::array();
                for (const scenes::SequenceMarker& m : frame.markers)
                    markers.push_back({{"slot", m.slot},
                                       {"field", QuadJson(m.field)},
                                       {"border", QuadJson(m.border)},
                                       {"inView", m.inView},
                                       {"partlyInView", m.partlyInView},
                                       {"covered", m.covered},
                                       {"hidden", m.hidden},
                                       {"shown", m.shown}});
                // dump() without an indent keeps the object on one line, as the
                // one-object-per-line format requires. The ordered type keeps the keys in the
                // order written here.
                lines << nlohmann::ordered_json{{"frame", frame.index}, {"time", frame.time}, {"markers", markers}}.dump()
                      << '\n';
            }
        }
        std::printf("%s: %d frames to %s, ground truth to %s\n", scenes::SequenceName(kind).c_str(), frames,
                    video.c_str(), truth.c_str());
    }
    return 0;
}

// The footage and photograph the dissolves go to, for the sequences chosen;
// the library's own when a file is not named or cannot be read (said so).
Incoming ReadIncoming(const Options& options, const std::vector<SequenceKind>& kinds)
{
    Incoming incoming;
    // Files are read only for dissolves that will be run, so other runs don't spend time on
    // decoding or warn about files they don't need.
    const auto chosen = [&](SequenceKind k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
    if (chosen(SequenceKind::DissolveToFootage) && !options.footage.empty()) {
        cv::VideoCapture capture(options.footage);
        incoming.footageFps = capture.isOpened() ? capture.get(cv::CAP_PROP_FPS) : 0.0;
        // Written as a negated comparison so that a rate that is not a number is caught along with
        // zero and negative ones. The rate is a factor in the frame count below.
        if (!(incoming.footageFps > 0.0))
            incoming.footageFps = scenes::kSequenceFps;
        // As much as the sequence shows after the dissolve begins.
        const int wanted =
            static_cast<int>(incoming.footageFps * FramesOf(SequenceKind::DissolveToFootage, options) /
                             scenes::SequenceFps(SequenceKind::DissolveToFootage)) +
            1;
        // Reading stops at the wanted count or at the end of the file. Footage at 10 frames per
        // second for 300 frames shown at 30 needs 10 * 300 / 30 + 1 = 101; the extra one makes up
        // for rounding down.
        cv::Mat frame;
        // The clone is needed because read() may reuse the buffer of frame, and copying a cv::Mat
        // shares its pixels. Without it, the stored frames could all end up showing the last one
        // read.
        while (capture.isOpened() && static_cast<int>(incoming.footage.size()) < wanted && capture.read(frame))
            incoming.footage.push_back(frame.clone());
        if (incoming.footage.empty())
            std::fprintf(stderr, "steady report: cannot read the footage %s; the library's own street instead\n",
                         options.footage.c_str());
    }
    if (chosen(SequenceKind::DissolveToPhoto) && !options.dissolvePhoto.empty()) {
        // imread reports failure by an empty image, which ArtFor then treats as no photograph.
        incoming.photo = cv::imread(options.dissolvePhoto, cv::IMREAD_COLOR);
        if (incoming.photo.empty())
            std::fprintf(stderr, "steady report: cannot read the photograph %s; the library's own instead\n",
                         options.dissolvePhoto.c_str());
    }
    return incoming;
}

// Returns the exit code of the program: 0 when done, 1 when the markers, the background photograph
// or an output file fail.
int Run(const Options& options)
{
    // Comes first because the drawing, our pipeline and the ArUco id check all go by the loaded
    // set.
    LoadMarkerSet(options.markers);
    if (!Markers().problems.empty()) {
        std::fprintf(stderr, "steady report: %s", DescribeLoadProblems(Markers()).c_str());
        return 1;
    }
    cv::Mat photo;
    if (!options.photo.empty()) {
        photo = cv::imread(options.photo, cv::IMREAD_COLOR);
        // An unreadable background ends the run, whereas an unreadable dissolve file only falls
        // back: the background is under every sequence and would change all the numbers.
        if (photo.empty()) {
            std::fprintf(stderr, "steady report: cannot read the photograph %s\n", options.photo.c_str());
            return 1;
        }
    }
    const std::vector<SequenceKind> kinds =
        Chosen(scenes::AllSequenceKinds(), options.sequences, [](SequenceKind k) { return scenes::SequenceName(k); });
    const Incoming incoming = ReadIncoming(options, kinds);
    // Writing videos replaces the measurements, so it returns before any method is chosen.
    if (!options.writeVideo.empty())
        return WriteVideos(kinds, options, photo, incoming);
    std::vector<Method> methods = Chosen(AllMethods(), options.methods, [](const Method& m) { return m.name; });
    // Without this, a run with no names would include the methods meant only for when they are
    // asked for, since Chosen takes an empty list as all.
    if (options.methods.empty())
        methods.erase(std::remove_if(methods.begin(), methods.end(), [](const Method& m) { return !m.byDefault; }),
                      methods.end());

    // The tables are printed once all sequences are done, because each table goes through all of
    // them again.
    std::map<SequenceKind, std::map<std::string, Result>> results;
    for (SequenceKind kind : kinds)
        results[kind] = RunSequence(kind, methods, options, photo, incoming);

    std::printf("Steady paint report: seed %llu, %dx%d at %.0f frames per second, %s background, markers from %s\n",
                static_cast<unsigned long long>(options.seed), scenes::kSequenceSize.width,
                scenes::kSequenceSize.height, scenes::kSequenceFps,
                options.photo.empty() ? "textured" : options.photo.c_str(), options.markers.c_str());
    // Goes by what was actually read, not by what was asked for, so a fallback shows in the report
    // itself.
    std::printf("Dissolves to %s and %s\n\n",
                incoming.footage.empty() ? "the library's own street" : options.footage.c_str(),
                incoming.photo.empty() ? "the library's own picture" : options.dissolvePhoto.c_str());
    PrintTable(kinds, methods, results);
    PrintInFrontTable(kinds, methods, results);
    PrintHeldTable(kinds, methods, results);
    return 0;
}

}  // namespace
}  // namespace ostrevim

// Sets up the command line and hands the filled options to Run, whose result becomes the exit
// code.
int main(int argc, char** argv)
{
    // The parser stores straight into this object by reference, so it has to outlive app.
    ostrevim::Options options;
    // The accepted names come from the same lists that Run chooses from, so a new method or
    // sequence is accepted here without further change, and a misspelt one is refused instead of
    // silently giving an empty table.
    std::vector<std::string> methods, sequences;
    for (const auto& m : ostrevim::AllMethods())
        methods.push_back(m.name);
    for (auto k : ostrevim::scenes::AllSequenceKinds())
        sequences.push_back(ostrevim::scenes::SequenceName(k));
    CLI::App app{"Where and when each method paints over time, on the scene library's sequences, against the ground "
                 "truth"};
    // The delimiter lets one argument carry several names, separated by commas; each is checked by
    // itself.
    app.add_option("--sequence", options.sequences, "only these sequences")
        ->delimiter(',')
        ->check(CLI::IsMember(sequences));
    app.add_option("--method", options.methods, "only these methods")->delimiter(',')->check(CLI::IsMember(methods));
    // Zero can't be given by hand: it is kept as the initial value that means whole sequences.
    app.add_option("--frames", options.frames, "at most N frames of each sequence")->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "sequence seed");
    app.add_option("--markers", options.markers, "marker folder: its patterns are printed and looked for");
    app.add_option("--photo", options.photo, "a photograph laid on the desk instead of the textured background");
    app.add_option("--footage", options.footage,
                   "street footage the dissolve-footage sequence goes to (\"\": the library's own)")
        ->capture_default_str();
    app.add_option("--dissolve-photo", options.dissolvePhoto,
                   "the photograph the dissolve-photo sequence goes to (\"\": the library's own)")
        ->capture_default_str();
    app.add_option("--write-video", options.writeVideo,
                   "write the sequences into DIR as NAME.mkv (lossless) with NAME.truth.jsonl, and measure nothing");
    app.add_flag("--list", options.list,
                 "every gap, extra, turned, wrong and held paint on standard error (markers by their index)");
    // The macro returns from main by itself after --help or a parse error, so Run sees only
    // options that passed their checks.
    CLI11_PARSE(app, argc, argv);
    return ostrevim::Run(options);
}
