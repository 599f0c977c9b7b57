#include "outline_tracing.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace ostrevim {
namespace {

// Border following (Suzuki and Abe) over a picture of 0 and 1 framed by 0:
// a traced pixel becomes kTraced, or kTracedRight where the pixel to its right
// is background and was looked at, which keeps a hole from being started
// there again. Directions count counter-clockwise from the right, 0 to 7.
constexpr schar kTraced = 2;
constexpr schar kTracedRight = static_cast<schar>(kTraced | -128);

constexpr int kLastTurn = 15;  // the neighbour search runs up to two turns round

const cv::Point kStep[8] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Follows the border from the pixel at `start` (the picture's point `at`),
// an outer border's first pixel, or a hole's pixel left of the hole, and
// appends the points where the direction of travel turns.
void FollowBorder(schar* start, ptrdiff_t step, cv::Point at, bool hole, std::vector<cv::Point>& points)
{
    ptrdiff_t offset[16];
    for (int s = 0; s < 16; ++s)
        offset[s] = kStep[s & 7].x + kStep[s & 7].y * step;
    // The first neighbour clockwise from the background the border was met at.
    int s = hole ? 0 : 4, end = s;
    schar* first;
    do {
        s = (s - 1) & 7;
        first = start + offset[s];
    } while (*first == 0 && s != end);
    if (s == end) {  // a pixel on its own
        *start = kTracedRight;
        points.push_back(at);
        return;
    }
    schar *here = start, *next = start;
    int lastTurn = s ^ 4;
    for (;;) {
        // The next border pixel counter-clockwise from where we came.
        end = s;
        s = std::min(s, kLastTurn);
        while (s < kLastTurn) {
            next = here + offset[++s];
            if (*next != 0)
                break;
        }
        s &= 7;
        // Passing direction 0 (the right, background) on the way marks a right end.
        if (static_cast<unsigned>(s - 1) < static_cast<unsigned>(end))
            *here = kTracedRight;
        else if (*here == 1)
            *here = kTraced;
        if (s != lastTurn) {
            points.push_back(at);
            lastTurn = s;
        }
        at += kStep[s];
        if (next == start && here == first)
            break;
        here = next;
        s = (s + 4) & 7;
    }
}

// The first x in [from, to) where the row differs from `value`, else `to`;
// 16 pixels at a time over the long runs of one value.
int NextChange(const schar* row, int from, int to, int value)
{
    int x = from;
    const cv::v_uint8x16 same = cv::v_setall_u8(static_cast<uchar>(value));
    for (; x + 16 <= to; x += 16) {
        const cv::v_uint8x16 differs = cv::v_load(reinterpret_cast<const uchar*>(row) + x) != same;
        if (cv::v_check_any(differs))
            return x + cv::v_scan_forward(differs);
    }
    while (x < to && row[x] == value)
        ++x;
    return x;
}

}  // namespace

cv::Mat Outlines::Outline(size_t k) const
{
    const int from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : static_cast<int>(points.size());
    return cv::Mat(to - from, 1, CV_32SC2, const_cast<cv::Point*>(points.data() + from));
}

void TraceOutlines(const cv::Mat& binary, Outlines& outlines)
{
    outlines.points.clear();
    outlines.starts.clear();
    if (binary.empty())
        return;
    CV_Assert(binary.type() == CV_8UC1);
    const int width = binary.cols + 2, height = binary.rows + 2;
    outlines.marks.create(height, width, CV_8UC1);
    cv::Mat& marks = outlines.marks;
    marks.row(0).setTo(0);
    marks.row(height - 1).setTo(0);
    marks.col(0).setTo(0);
    marks.col(width - 1).setTo(0);
    cv::threshold(binary, marks(cv::Rect(1, 1, binary.cols, binary.rows)), 0, 1, cv::THRESH_BINARY);
    const ptrdiff_t step = static_cast<ptrdiff_t>(marks.step);
    // Raster order; a border starts where a row steps from background onto an
    // untraced object pixel (outer), or from an object pixel not marked as a
    // right end onto background (hole).
    for (int y = 1; y < height - 1; ++y) {
        schar* row = marks.ptr<schar>(y);
        int previous = row[0];
        for (int x = NextChange(row, 1, width - 1, previous); x < width - 1;
             x = NextChange(row, x + 1, width - 1, previous)) {
            const int p = row[x];
            const bool outer = previous == 0 && p == 1;
            if (!outer && (p != 0 || previous < 1)) {
                previous = p;
                continue;
            }
            const int from = outer ? x : x - 1;
            outlines.starts.push_back(static_cast<int>(outlines.points.size()));
            FollowBorder(row + from, step, cv::Point(from - 1, y - 1), !outer, outlines.points);
            // The scan goes on after the border's first pixel, reading it as marked.
            x = from;
            previous = row[x];
        }
    }
}

}  // namespace ostrevim
