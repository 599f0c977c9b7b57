#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace ostrevim {

// A one-page PDF holding the picture as a JPEG image filling a page of the
// given size in points (1/72 inch). Returns false when the file cannot be written.
bool WritePdfPage(const std::string& path, const cv::Mat& picture, double pageWidthPt, double pageHeightPt);

}  // namespace ostrevim
