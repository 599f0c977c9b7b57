#include "linear_warp.h"

#include "warp_positions.h"

#include <vector>

namespace ostrevim {
namespace {

// One patch row; a pixel is written only where its 2 x 2 neighbourhood lies in
// the picture, as OpenCV's transparent border does. The weights of 1/32 pixel
// steps are whole numbers out of 1024, so OpenCV's 15-bit fixed point rounds
// the same as this 10-bit one. The picture is read through locals: fields read
// through the cv::Mat would be reloaded after every byte stored.
void SampleRow(const cv::Mat& grey, const int* fx, const int* fy, int count, uchar* out)
{
    const uchar* data = grey.data;
    const size_t step = grey.step;
    const unsigned lastCol = unsigned(grey.cols - 1), lastRow = unsigned(grey.rows - 1);
    for (int x = 0; x < count; ++x) {
        const int sx = fx[x] >> kTabBits, sy = fy[x] >> kTabBits;
        if (unsigned(sx) >= lastCol || unsigned(sy) >= lastRow)
            continue;
        const int ax = fx[x] & (kTabSize - 1), ay = fy[x] & (kTabSize - 1);
        const uchar* p = data + sy * step + sx;
        const int top = (kTabSize - ax) * p[0] + ax * p[1];
        const int bottom = (kTabSize - ax) * p[step] + ax * p[step + 1];
        out[x] = uchar(((kTabSize - ay) * top + ay * bottom + (1 << (2 * kTabBits - 1))) >> (2 * kTabBits));
    }
}

}  // namespace

void WarpLinearGrey(const cv::Mat& grey, const cv::Mat& matrix, cv::Mat& patch)
{
    CV_Assert(grey.type() == CV_8UC1 && patch.type() == CV_8UC1);
    const cv::Matx33d m = PatchToSource(matrix);
    std::vector<int> fx(patch.cols), fy(patch.cols);
    for (int y = 0; y < patch.rows; ++y) {
        RowPositions(m, y, patch.cols, fx.data(), fy.data());
        SampleRow(grey, fx.data(), fy.data(), patch.cols, patch.ptr<uchar>(y));
    }
}

}  // namespace ostrevim
