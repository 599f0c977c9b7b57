#pragma once

#include "batch_args.h"

#include <opencv2/core.hpp>

#include <ostream>
#include <string>

namespace ostrevim {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file could not be read or written
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // SIGINT or SIGTERM: stopped after the frame in hand

// Where the tool talks: results on out (detections "-"), everything else on err.
struct BatchStreams {
    std::ostream& out;
    std::ostream& err;
    bool terminal;  // err is a terminal: the progress bar is drawn unless --quiet
};

// When path would overwrite input, reports it on err and returns true.
bool RefusesToOverwrite(const std::string& path, const std::string& input, std::ostream& err);

// The reason the exception being handled gives, in a few words. Call only
// inside a catch block.
std::string CurrentFailure();

// Why frame number frameIndex (from 0) cannot be processed (FrameTooLarge).
std::string TooLargeReason(long frameIndex, const cv::Mat& frame);

// Runs every frame of args.input through the pipeline, writing the result
// frames and detections asked for. SIGINT and SIGTERM stop it after the
// frame in hand with both outputs complete up to that frame. Returns the exit
// status.
int RunFrames(const BatchArgs& args, BatchStreams& streams);

}  // namespace ostrevim
