#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace ostrevim {

// Two patterns nearer than this in some quarter turn could be taken for each
// other: a right match comes up to about 0.23 from its own pattern (the 99th
// percentile on the recognition report's scenes), so a view of one can come
// near the 0.28 limit of a pattern less than about twice that away. The
// shipped set's nearest pair is 0.62 apart; make_markers keeps its sets of
// up to 64 at least this far apart.
constexpr double kLookAlikeLimit = 0.45;

struct LookAlike {
    int seen, stored;  // slot numbers; equal for a pattern like its own turn
    int quarterTurns;  // how far `seen` is turned (counter-clockwise)
    double distance;   // relative L2 distance of the turned `seen` to `stored`
};

// Every pair of usable patterns (empty ones skipped, slot n at index n - 1)
// that comes within kLookAlikeLimit in some quarter turn, each pattern also
// against its own other turns; the nearest turn per pair, in slot order.
std::vector<LookAlike> FindLookAlikes(const std::vector<cv::Mat>& patterns);

}  // namespace ostrevim
