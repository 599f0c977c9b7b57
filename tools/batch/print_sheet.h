#pragma once

#include "batch_run.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// The page: A4 at 300 dots per inch.
constexpr int kSheetDpi = 300;
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
// Each marker's black border measures this much on paper, edge to edge.
constexpr double kPrintedMarkerMm = 60.0;
// White paper kept around the border, inside the cutting line.
constexpr double kCuttingMarginMm = 10.0;

// The printable page for the loaded marker set: each slot's pattern in its
// black border on white with a dashed cutting line around it, its slot number,
// file name and size beside it. A slot without a usable pattern is left out
// with a note. 8-bit grey, 2480 x 3508.
cv::Mat PrintSheet();

// --print-sheet: writes the page as PNG, or as a one-page PDF for ".pdf".
// Returns the exit status.
int WritePrintSheet(const BatchArgs& args, BatchStreams& streams);

}  // namespace ostrevim
