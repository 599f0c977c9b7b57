#pragma once

#include <opencv2/core/utils/logger.hpp>

namespace ostrevim {

// Keeps OpenCV's own console messages quiet while it lives: a source or file
// that cannot be opened is reported by the program itself, once.
class QuietOpenCvLog {
public:
    QuietOpenCvLog() : previous_(cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT)) {}
    ~QuietOpenCvLog() { cv::utils::logging::setLogLevel(previous_); }
    QuietOpenCvLog(const QuietOpenCvLog&) = delete;
    QuietOpenCvLog& operator=(const QuietOpenCvLog&) = delete;

private:
    cv::utils::logging::LogLevel previous_;
};

}  // namespace ostrevim
