#include "batch_run.h"

#include "batch_markers.h"
#include "detections_json.h"
#include "frame_driver.h"
#include "frame_format.h"
#include "frame_sink.h"
#include "find_ahead.h"
#include "frame_source.h"
#include "paint_aside.h"
#include "markers/marker_set.h"
#include "media_paths.h"
#include "output_paths.h"
#include "progress.h"
#include "read_ahead.h"
#include "stop_signals.h"

#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <new>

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

// The first call draws whatever the time, because drawn is still false. The carriage return goes
// back to the start of the line, and the escape sequence clears what a longer line left behind.
// The final newline lets later messages start on a line of their own.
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
    // file owns the stream and the returned pointer only borrows it, so RunOutputs keeps both
    // together.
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
        err << source.path << ": stopped after " << FramesText(frames) << ": " << readProblem << "\n";
        return;
    }
    // Without a read problem, only the announced count can show a short run: 97 frames of 100 are
    // reported. A count of 0 or less tells nothing and is passed over. RunFrames still returns
    // kExitOk after this message.
    if (source.kind != MediaKind::Image && source.frameCount > 0 && frames < source.frameCount)
        err << source.path << ": stopped after " << frames << " of " << FramesText(source.frameCount)
            << " (the video ends early or a frame could not be read)\n";
}

// What the run writes to.
struct RunOutputs {
    FrameSink sink;  // opened at the first frame, when --output is given
    std::unique_ptr<std::ofstream> detectionsFile;
    std::ostream* detections = nullptr;
};

// What the run counts.
struct Tally {
    long frames = 0;
    // Sized from Markers() when the Tally is made, which RunFrames does after loading the set.
    // Slot n is counted at index n - 1.
    std::vector<long> matchesPerSlot = std::vector<long>(Markers().SlotCount());
    double pipelineSeconds = 0.0;
};

// One frame, its markers found: its paints decided, frame after frame. False
// with the reason in *problem when it cannot be processed; the outputs then
// hold the frames before it once the one being painted is written.
bool DecideFrame(FoundFrame& found, long index, const BatchArgs& args, double frameRate, RunOutputs& outputs,
                 SteadyTracker& steady, Tally& tally, bool* steadyPaints, std::string* problem)
{
    const cv::Mat& frame = found.frame;
    if (FrameTooLarge(frame)) {
        *problem = args.input + ": " + TooLargeReason(index, frame);
        return false;
    }
    try {
        if (index == 0 && !args.output.empty() &&
            !OpenFrameSink(args.output, frame.size(), frameRate, args.quality, outputs.sink, problem))
            return false;
        if (found.failure)
            std::rethrow_exception(found.failure);
        const auto start = Clock::now();
        *steadyPaints = DecidePaints(found.outcome, &steady);
        tally.pipelineSeconds += found.seconds + SecondsSince(start);
    } catch (...) {
        *problem = args.input + ": frame " + std::to_string(index) + " cannot be processed: " + CurrentFailure();
        return false;
    }
    return true;
}

// The frame painted, into the outputs. False with the reason in *problem
// when it could not be painted or written; the outputs then hold the frames
// before it.
bool WritePainted(const FoundFrame& found, const std::exception_ptr& paintFailure, const BatchArgs& args,
                  RunOutputs& outputs, Tally& tally, std::string* problem)
{
    const FrameOutcome& outcome = found.outcome;
    try {
        if (paintFailure)
            std::rethrow_exception(paintFailure);
        if (!args.output.empty() && !WriteFrame(outputs.sink, outcome.result, problem))
            return false;
        // Line by line, in step with the video: a run that ends early leaves
        // whole lines for the frames written.
        if (outputs.detections)
            *outputs.detections << DetectionsLine(tally.frames, outcome.squares, outcome.matches, outcome.paints, args.steady)
                                << "\n"
                                << std::flush;
        for (const SquareMatch& m : outcome.matches)
            ++tally.matchesPerSlot[m.slot - 1];
    } catch (...) {
        *problem = args.input + ": frame " + std::to_string(tally.frames) + " cannot be processed: " + CurrentFailure();
        return false;
    }
    ++tally.frames;
    return true;
}

void ReportSummary(const Tally& tally, const MarkerFolder& markers, std::ostream& err)
{
    if (tally.frames > 0)
        err << SummaryLine(tally.frames, tally.matchesPerSlot, tally.pipelineSeconds) << "; markers from "
            << ShowMarkerFolder(markers) << "\n";
}

}  // namespace

std::string CurrentFailure()
{
    try {
        // Rethrows the exception in hand to sort it by type; with none in hand this ends the
        // program. cv::Exception and std::bad_alloc both derive from std::exception, so their
        // handlers have to stand before it.
        throw;
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem)
            return "not enough memory";
        return "OpenCV: " + e.err + (e.func.empty() ? "" : " (in " + e.func + ")");
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string TooLargeReason(long frameIndex, const cv::Mat& frame)
{
    return "frame " + std::to_string(frameIndex) + " is " + std::to_string(frame.cols) + " x " +
           std::to_string(frame.rows) + " pixels; at most " + std::to_string(kMaxFrameSide) +
           " per side can be processed";
}

bool RefusesToOverwrite(const std::string& path, const std::string& input, std::ostream& err)
{
    // An unset path and "-" name no file and are let through before SameFile is asked.
    if (path.empty() || path == "-" || !SameFile(path, input))
        return false;
    Failure(err) << path << ": refusing to write over the input\n";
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
        Failure(err) << args.input << ": " << problem << "\n";
        return kExitFailure;
    }

    RunOutputs outputs;
    if (!args.detections.empty()) {
        outputs.detections = OpenDetections(args.detections, streams.out, outputs.detectionsFile, &problem);
        if (!outputs.detections) {
            Failure(err) << problem << "\n";
            return kExitFailure;
        }
    }

    ProgressBar bar{streams.terminal && !args.quiet, source.frameCount};
    Tally tally;
    std::string readProblem;
    SteadyTracker steady = MakeSteadyTracker(source.frameRate);
    bool failed = false;
    const StopOnSignals stop;
    {
        // The next frames are decoded and their markers found, the last one
        // painted and the ones before encoded, beside the frame in hand.
        const int workers = FindingWorkers();
        FrameReadAhead reader(source, FindAhead::Holding(workers));
        FindAhead finder(reader, workers);
        PaintAside painter;
        FoundFrame* painting = nullptr;
        const auto writePainted = [&] {
            if (!painting)
                return true;
            double spent = 0.0;
            const std::exception_ptr paintFailure = painter.Wait(&spent);
            tally.pipelineSeconds += spent;
            const bool written = WritePainted(*painting, paintFailure, args, outputs, tally, &problem);
            finder.GiveBack(painting);
            painting = nullptr;
            if (written)
                DrawProgress(bar, tally.frames, err, false);
            return written;
        };
        const double rate = source.frameRate > 0.0 ? source.frameRate : 30.0;
        for (long decided = 0; !stop.Requested(); ++decided) {
            FoundFrame* found = finder.Next(&readProblem);
            if (!found)
                break;
            bool steadyPaints = false;
            std::string decideProblem;
            const bool decidedOk =
                DecideFrame(*found, decided, args, source.frameRate, outputs, steady, tally, &steadyPaints, &decideProblem);
            if (!writePainted()) {
                failed = true;
                break;
            }
            if (!decidedOk) {
                problem = decideProblem;
                failed = true;
                break;
            }
            // With no picture written, the result is not painted: the detections
            // and the summary come from the paints alone.
            if (!args.output.empty())
                painter.Start(found->outcome, steadyPaints, decided / rate);  // the frame's time
            painting = found;
        }
        if (!failed && !writePainted())
            failed = true;
    }
    DrawProgress(bar, tally.frames, err, true);
    std::string closeProblem;
    if (!CloseFrameSink(outputs.sink, &closeProblem) && !failed) {
        failed = true;
        problem = closeProblem;
    }

    if (failed) {
        Failure(err) << problem << "\n";
        return kExitFailure;
    }
    if (outputs.detections && !outputs.detections->flush()) {
        Failure(err) << WriteFailure(args.detections) << "\n";
        return kExitFailure;
    }
    if (stop.Requested()) {
        err << "stopped after " << FramesText(tally.frames) << "\n";
        ReportSummary(tally, markers, err);
        return kExitInterrupted;
    }
    if (tally.frames == 0) {
        Failure(err) << args.input << ": no frame could be read" << (readProblem.empty() ? "" : ": " + readProblem) << "\n";
        return kExitFailure;
    }
    ReportEarlyEnd(source, tally.frames, readProblem, err);
    ReportSummary(tally, markers, err);
    return kExitOk;
}

}  // namespace ostrevim
