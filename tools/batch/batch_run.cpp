#include "batch_run.h"

#include "batch_markers.h"
#include "detections_json.h"
#include "frame_driver.h"
#include "frame_sink.h"
#include "frame_source.h"
#include "marker_set.h"
#include "media_paths.h"
#include "output_paths.h"
#include "progress.h"

#include <array>
#include <chrono>
#include <fstream>
#include <memory>

namespace ostrevim {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Redraws the bar at most ten times a second, and once more at the end.
struct ProgressBar {
    bool on = false;
    long total = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn{};
    bool drawn = false;
};

void DrawProgress(ProgressBar& bar, long done, std::ostream& err, bool final)
{
    if (!bar.on)
        return;
    const auto now = Clock::now();
    if (!final && bar.drawn && now - bar.lastDrawn < std::chrono::milliseconds(100))
        return;
    err << '\r' << ProgressLine(done, bar.total, SecondsSince(bar.start)) << "\x1b[K" << std::flush;
    bar.lastDrawn = now;
    bar.drawn = true;
    if (final)
        err << '\n';
}

// The detections stream: standard output for "-", else a file (its folders
// made). Null with the reason in *problem when the file cannot be written.
std::ostream* OpenDetections(const std::string& path, std::ostream& out, std::unique_ptr<std::ofstream>& file,
                             std::string* problem)
{
    if (path == "-")
        return &out;
    if (!PrepareOutputPath(path, problem))
        return nullptr;
    file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (file->is_open())
        return file.get();
    *problem = WriteFailure(path);
    return nullptr;
}

// Says how a run that stopped before the announced end went.
void ReportEarlyEnd(const FrameSource& source, long frames, const std::string& readProblem, std::ostream& err)
{
    if (!readProblem.empty()) {
        err << source.path << ": stopped after " << frames << " frames: " << readProblem << "\n";
        return;
    }
    if (source.kind != MediaKind::Image && source.frameCount > 0 && frames < source.frameCount)
        err << source.path << ": stopped after " << frames << " of " << source.frameCount
            << " frames (the video ends early or a frame could not be read)\n";
}

}  // namespace

bool RefusesToOverwrite(const std::string& path, const std::string& input, std::ostream& err)
{
    if (path.empty() || path == "-" || !SameFile(path, input))
        return false;
    err << path << ": refusing to write over the input\n";
    return true;
}

int RunFrames(const BatchArgs& args, BatchStreams& streams)
{
    std::ostream& err = streams.err;
    if (RefusesToOverwrite(args.output, args.input, err) || RefusesToOverwrite(args.detections, args.input, err))
        return kExitFailure;

    MarkerFolder markers;
    if (!LoadBatchMarkers(args.markersDir, MarkerUse::Required, err, &markers))
        return kExitFailure;

    FrameSource source;
    std::string problem;
    if (!OpenFrameSource(args.input, source, &problem)) {
        err << args.input << ": " << problem << "\n";
        return kExitFailure;
    }

    std::unique_ptr<std::ofstream> detectionsFile;
    std::ostream* detections = nullptr;
    if (!args.detections.empty()) {
        detections = OpenDetections(args.detections, streams.out, detectionsFile, &problem);
        if (!detections) {
            err << problem << "\n";
            return kExitFailure;
        }
    }

    FrameSink sink;
    ProgressBar bar{streams.terminal && !args.quiet, source.frameCount};
    std::array<long, 3> matchesPerSlot{};
    double pipelineSeconds = 0.0;
    long frames = 0;
    cv::Mat frame;
    std::string readProblem;
    SteadyTracker steady = MakeSteadyTracker(source.frameRate);
    while (ReadFrame(source, frame, &readProblem)) {
        if (frames == 0 && !args.output.empty() &&
            !OpenFrameSink(args.output, frame.size(), source.frameRate, sink, &problem)) {
            err << problem << "\n";
            return kExitFailure;
        }
        const auto start = Clock::now();
        const FrameOutcome outcome = ComposeFrame(frame, &steady);
        pipelineSeconds += SecondsSince(start);

        if (!args.output.empty() && !WriteFrame(sink, outcome.result, &problem)) {
            DrawProgress(bar, frames, err, true);
            err << problem << "\n";
            return kExitFailure;
        }
        if (detections)
            *detections << DetectionsLine(frames, outcome.squares, outcome.matches, outcome.paints) << "\n";
        for (const SquareMatch& m : outcome.matches)
            ++matchesPerSlot[m.slot - 1];
        ++frames;
        DrawProgress(bar, frames, err, false);
    }
    DrawProgress(bar, frames, err, true);
    CloseFrameSink(sink);

    if (frames == 0) {
        err << args.input << ": no frame could be read" << (readProblem.empty() ? "" : ": " + readProblem) << "\n";
        return kExitFailure;
    }
    ReportEarlyEnd(source, frames, readProblem, err);
    if (detections && !detections->flush()) {
        err << WriteFailure(args.detections) << "\n";
        return kExitFailure;
    }
    err << SummaryLine(frames, matchesPerSlot, pipelineSeconds) << "; markers from " << ShowMarkerFolder(markers)
        << "\n";
    return kExitOk;
}

}  // namespace ostrevim
