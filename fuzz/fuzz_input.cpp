/*
 * Converts between fuzzer bytes and images, and draws the synthetic markers and scenes that go
 * with them. A six-byte header fixes a frame's type and size, and the bytes after it fill the
 * pixels; the reverse function writes the same layout, so the two must change together. The scene
 * builder draws its fields from the same patterns that fill the marker set, which is what lets a
 * generated frame match it.
 */
#include "fuzz_input.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace ostrevim::fuzz {
namespace {

constexpr size_t kHeaderSize = 6;

// The shift binds before the or, so the low byte comes first. Bytes FF 1F give 8191 and a side of
// 8192; bytes 00 20 give 8192, which wraps to a side of 1.
int Side(const uint8_t* two) { return 1 + (two[0] | two[1] << 8) % kMaxSide; }

}  // namespace

cv::Mat FrameFromBytes(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return {};
    const int channels = 1 + data[0] % 8;
    const int depth = data[1] % 8;
    const int width = Side(data + 2);
    // At the full width of 8192 the quotient allows 32 rows, so a wide frame loses height, never
    // width.
    const int height = std::min(Side(data + 4), std::max(1, kMaxPixels / width));
    cv::Mat frame(height, width, CV_MAKETYPE(depth, channels));

    const uint8_t* pixels = data + kHeaderSize;
    const size_t available = size - kHeaderSize;
    const size_t needed = frame.total() * frame.elemSize();
    // Without this return the loop below would advance by zero bytes and never end.
    if (available == 0) {
        std::memset(frame.data, 0, needed);  // setTo takes at most four channels
        return frame;
    }
    // The last copy is cut to what is left: 4 bytes into a need of 10 are copied as 4, 4 and 2.
    for (size_t at = 0; at < needed; at += available)
        std::memcpy(frame.data + at, pixels, std::min(available, needed - at));
    return frame;
}

std::vector<uint8_t> BytesFromFrame(const cv::Mat& frame)
{
    // A view into a larger image has gaps between its rows; the clone closes them so that one flat
    // range covers the pixels.
    const cv::Mat packed = frame.isContinuous() ? frame : frame.clone();
    // Only a non-empty frame within kMaxSide and kMaxPixels, with at most eight channels, survives
    // the round trip.
    const int w = packed.cols - 1, h = packed.rows - 1;
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(packed.channels() - 1), static_cast<uint8_t>(packed.depth()),
                                  static_cast<uint8_t>(w & 0xFF),          static_cast<uint8_t>(w >> 8),
                                  static_cast<uint8_t>(h & 0xFF),          static_cast<uint8_t>(h >> 8)};
    bytes.insert(bytes.end(), packed.data, packed.data + packed.total() * packed.elemSize());
    return bytes;
}

cv::Mat FieldPattern(int slot)
{
    // Off-centre blocks clear of the edge, so the field's outline stays a square.
    cv::Mat p(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255));
    // Blocks add up with the slot number. On a 200-pixel pattern slot 2's two blocks swap places
    // under a half turn, so it looks the same in rotations two apart.
    p(cv::Rect(30, 30, 60, 60)).setTo(0);
    if (slot >= 2)
        p(cv::Rect(110, 110, 60, 60)).setTo(0);
    if (slot >= 3)
        p(cv::Rect(110, 30, 20, 60)).setTo(0);
    return p;
}

MarkerSet FuzzMarkerSet()
{
    MarkerSet set;
    const cv::Size sizes[kShippedSlotCount] = {{1, 1}, {80, 60}, {640, 480}};
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        set.slots[slot - 1].pattern = FieldPattern(slot);
        set.slots[slot - 1].replacement = cv::Mat(sizes[slot - 1], CV_8UC3, cv::Scalar(50 * slot, 255 - 60 * slot, 128));
    }
    return set;
}

cv::Mat FrameShowingFields(const std::vector<int>& slots, int side)
{
    const int gap = side / 4;
    // Three fields of side 48 have a gap of 12, which makes the frame 192 wide and 72 high.
    cv::Mat frame(side + 2 * gap, gap + static_cast<int>(slots.size()) * (side + gap), CV_8UC3, cv::Scalar::all(30));
    for (size_t i = 0; i < slots.size(); ++i) {
        const cv::Rect field(gap + static_cast<int>(i) * (side + gap), gap, side, side);
        cv::Mat grey;
        cv::resize(FieldPattern(slots[i]), grey, field.size(), 0, 0, cv::INTER_AREA);
        // The view already has the size and type of the output, so the conversion writes straight
        // into the frame's pixels.
        cv::cvtColor(grey, frame(field), cv::COLOR_GRAY2BGR);
    }
    return frame;
}

}  // namespace ostrevim::fuzz
