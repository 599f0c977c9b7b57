#pragma once

#include "markers/marker_set.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrevim::fuzz {

constexpr int kMaxSide = 8192;
constexpr int kMaxPixels = 1 << 18;  // keeps one run short; the large frames have their own tests

// How the frame fuzzer reads its bytes. Byte 0: channels - 1 (mod 8); byte 1:
// the depth (mod 8, CV_8U .. CV_16F); bytes 2-5: width - 1 and height - 1,
// 16-bit little-endian, each mod 8192. The rest fills the pixels, repeated
// when short. Frames over kMaxPixels lose rows.
cv::Mat FrameFromBytes(const uint8_t* data, size_t size);

// The bytes FrameFromBytes turns back into the same frame.
std::vector<uint8_t> BytesFromFrame(const cv::Mat& frame);

// The marker set the fuzzers run against: three distinct fields and
// replacements of very different sizes.
cv::Mat FieldPattern(int slot);
MarkerSet FuzzMarkerSet();

// A dark colour frame showing the given slots' fields side by side, each
// side x side pixels.
cv::Mat FrameShowingFields(const std::vector<int>& slots, int side);

}  // namespace ostrevim::fuzz
