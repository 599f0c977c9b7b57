// Per-frame cost of the pipeline, stage by stage, beside OpenCV's ArUco
// detector on the same poses. After the usual table a second one prints the
// ratio ours / ArUco for every whole-frame case.

#include "aruco_twin.h"
#include "bench_scenes.h"

#include "frame_driver.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "result_composition.h"
#include "run_settings.h"

#include <benchmark/benchmark.h>
#include <opencv2/aruco.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace ostrevim::bench {
namespace {

const cv::Size kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
const int kMarkerCounts[] = {0, 3, 12};

int defaultThreads = 1;  // OpenCV's own choice, noted before anything changes it

// What the stages after the binary picture need, worked out once per scene.
struct StageInputs {
    cv::Mat upright, grey, binary;
    SquareList squares;
    std::vector<SquareMatch> matches;
};

// Runs the whole pipeline once, outside any timing, so that each stage can be timed alone on the
// real output of the stages before it.
StageInputs InputsFor(const cv::Mat& frame)
{
    StageInputs in;
    const FrameOutcome out = ComposeFrame(frame);
    in.upright = out.upright;
    in.grey = out.grey;
    in.binary = out.binary;
    in.squares = out.squares;
    in.matches = out.matches;
    return in;
}

void Frame(benchmark::State& state, const cv::Mat& frame)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ComposeFrame(frame));
}

// The same with the adaptive mode on (Settings().adaptive answering true).
void FrameAdaptive(benchmark::State& state, const cv::Mat& frame)
{
    // Switched on before the timed loop, so the switch itself is not measured. The reset after the
    // loop matters as much: the settings are shared, and later cases would otherwise run in
    // adaptive mode too.
    Settings().adaptive = [] { return true; };
    for (auto _ : state)
        benchmark::DoNotOptimize(ComposeFrame(frame));
    ResetSettings();
}

void Aruco(benchmark::State& state, const cv::Mat& frame)
{
    // The dictionary, the parameters and the result vectors are made outside the loop, which
    // leaves only the detection in the measured time.
    const cv::Ptr<cv::aruco::Dictionary> dictionary = ArucoDictionary();
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    for (auto _ : state)
        cv::aruco::detectMarkers(frame, dictionary, corners, ids, parameters);
    // These are the ids of the last iteration; the frame is the same in each, so one count speaks
    // for the case.
    state.counters["markers"] = static_cast<double>(ids.size());
}

void StageUpright(benchmark::State& state, const StageInputs& in)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(UprightCopy(in.upright));
}

void StageGrey(benchmark::State& state, const StageInputs& in)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ToGrey(in.upright));
}

void StageBinary(benchmark::State& state, const StageInputs& in)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Binarise(in.grey, kBinaryThreshold));
}

void StageSquares(benchmark::State& state, const StageInputs& in)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FindSquares(in.binary));
    // The list holds four entries per square, so 12 entries are 3 squares.
    state.counters["squares"] = static_cast<double>(in.squares.size() / 4);
}

// Every decision of the frame, with the early exits.
void StageMatching(benchmark::State& state, const StageInputs& in)
{
    for (auto _ : state) {
        // The pattern table is made anew in each iteration, so its cost counts as part of the
        // matching stage.
        const PatternTable patterns = UsablePatterns(Markers());
        for (size_t n = 0; n < in.squares.size() / 4; ++n)
            benchmark::DoNotOptimize(MatchSquare(in.upright, SquareAt(in.squares, n), static_cast<int>(n), patterns));
    }
    state.counters["matches"] = static_cast<double>(in.matches.size());
}

void StagePainting(benchmark::State& state, const StageInputs& in)
{
    for (auto _ : state) {
        // Painting changes the picture, so each iteration starts from a fresh copy; otherwise the
        // second would paint over the first one's result. The copy is part of the measured time.
        cv::Mat result = in.upright.clone();
        for (const SquareMatch& m : in.matches)
            PasteReplacement(m.slot, result, SquareAt(in.squares, m.square), m.rotation);
        benchmark::DoNotOptimize(result.data);
    }
}

// Decoding every frame of the video alone, for the end-to-end comparison.
void VideoDecode(benchmark::State& state, const std::string& path)
{
    // Counts frames over all iterations, since the rate counter divides the total by the time of
    // the whole run. Opening the file is inside that time.
    double frames = 0;
    for (auto _ : state) {
        cv::VideoCapture capture(path);
        cv::Mat frame;
        while (capture.read(frame))
            ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

// Runs a case with OpenCV limited to one thread, or with its default.
template <class Body, class Input>
void Register(const std::string& name, bool singleThread, Body body, const Input& input)
{
    // The body and the thread mode are copied into the case, but input is held by reference and
    // used only when the benchmarks run. Whatever is passed here must therefore live until then,
    // at the same address.
    benchmark::RegisterBenchmark(
        (name + (singleThread ? "/threads:1" : "/threads:default")).c_str(),
        [=, &input](benchmark::State& state) {
            // The thread count holds for the whole process and the case before may have changed
            // it, so each case sets its own before timing starts.
            cv::setNumThreads(singleThread ? 1 : defaultThreads);
            body(state, input);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Building scenes and stage inputs happens here, before any case is timed. The caller owns inputs
// and must keep it until the run is over. The unique_ptrs keep each StageInputs at its address
// while the vector grows, which the references held by the registered cases need.
void RegisterAll(std::vector<std::unique_ptr<StageInputs>>& inputs, const std::string& video)
{
    if (!video.empty())
        Register("Video.Decode/demo", true, VideoDecode, video);
    using StageFn = void (*)(benchmark::State&, const StageInputs&);
    const std::vector<std::pair<const char*, StageFn>> stages = {
        {"Upright", StageUpright},     {"Grey", StageGrey},
        {"Binary", StageBinary},       {"Squares", StageSquares},
        {"Matching", StageMatching},   {"Painting", StagePainting},
    };
    // Each of the nine scenes gets six whole-frame cases, three in each thread mode, and six stage
    // cases on one thread.
    for (cv::Size size : kSizes) {
        for (int markers : kMarkerCounts) {
            const BenchScene& scene = SceneFor(size, markers);
            const std::string where =
                "/" + std::to_string(size.width) + "x" + std::to_string(size.height) + "/markers:" + std::to_string(markers);
            for (bool single : {true, false}) {
                Register("Frame" + where, single, Frame, scene.ours);
                Register("FrameAdaptive" + where, single, FrameAdaptive, scene.ours);
                Register("ArUco" + where, single, Aruco, scene.aruco);
            }
            cv::setNumThreads(1);
            inputs.push_back(std::make_unique<StageInputs>(InputsFor(scene.ours)));
            for (const auto& [name, fn] : stages)
                Register(std::string("Stage.") + name + where, true, fn, *inputs.back());
        }
    }
}

// The usual console table, then ours / ArUco per whole-frame case.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    // Files each time under its scene and thread mode, then under its case, for Finalize to
    // compare. The name Frame/640x480/markers:3/threads:1/real_time is split into the case Frame
    // and the key 640x480/markers:3/threads:1, which the ArUco case of the same scene shares.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Of the aggregates only the median is kept; a mean or a deviation taken as a time
            // would spoil the comparison.
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
                continue;
            const std::string name = run.run_name.str();
            const size_t slash = name.find('/');
            std::string where = name.substr(slash + 1);
            // UseRealTime adds this ending to the name; it says nothing about the scene, so it is
            // left out of the table.
            const size_t suffix = where.find("/real_time");
            if (suffix != std::string::npos)
                where.erase(suffix);
            // The map sorts its keys as text, so the order of first appearance is kept apart for
            // printing.
            if (times_.find(where) == times_.end())
                order_.push_back(where);
            Timing& t = times_[where][name.substr(0, slash)];
            if (run.run_type == Run::RT_Aggregate)
                t.median = run.GetAdjustedRealTime();
            t.sum += run.run_type == Run::RT_Iteration ? run.GetAdjustedRealTime() : 0.0;
            t.count += run.run_type == Run::RT_Iteration ? 1 : 0;
        }
    }

    // Prints the comparison once the runs are done. Only keys with an ArUco time get a row, which
    // leaves out the video case. Ours at 4 ms against ArUco at 10 ms prints 0.40: below 1 ours is
    // the faster. A case that was not run shows as 0.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-42s %10s %10s %8s %11s %8s\n", "Whole frame vs ArUco", "ours ms", "ArUco ms", "ratio",
                    "adaptive ms", "ratio");
        for (const std::string& where : order_) {
            const auto& cases = times_[where];
            const auto ours = cases.find("Frame"), aruco = cases.find("ArUco");
            if (aruco == cases.end())
                continue;
            const double a = ours == cases.end() ? 0.0 : ours->second.Value(), b = aruco->second.Value();
            const auto adaptive = cases.find("FrameAdaptive");
            const double c = adaptive == cases.end() ? 0.0 : adaptive->second.Value();
            std::printf("%-42s %10.3f %10.3f %8.2f %11.3f %8.2f\n", where.c_str(), a, b, b > 0 ? a / b : 0.0, c,
                        b > 0 ? c / b : 0.0);
        }
    }

private:
    struct Timing {
        double median = -1.0, sum = 0.0;
        int count = 0;
        // A reported median wins; -1 marks that there was none, and then the mean of the single
        // runs is used, or 0 without any.
        double Value() const { return median >= 0.0 ? median : count ? sum / count : 0.0; }
    };
    std::map<std::string, std::map<std::string, Timing>> times_;  // by scene and thread mode, then case
    std::vector<std::string> order_;
};

}  // namespace
}  // namespace ostrevim::bench

int main(int argc, char** argv)
{
    using namespace ostrevim::bench;
    // Must come before RegisterAll, which limits OpenCV to one thread while it prepares the stage
    // inputs.
    defaultThreads = cv::getNumThreads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The markers have to be loaded before registration, which already draws the scenes and runs
    // the pipeline on them.
    LoadBenchMarkers();
    // Declared here so that it outlives the benchmark run, whose stage cases refer to its
    // elements.
    std::vector<std::unique_ptr<StageInputs>> inputs;
    const char* video = std::getenv("OSTREVIM_BENCH_VIDEO");  // the demo video, for end-to-end figures
    const std::string videoPath = video ? video : "";
    RegisterAll(inputs, videoPath);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
