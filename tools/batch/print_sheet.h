#pragma once

#include "batch_run.h"

#include <opencv2/core.hpp>

class QPainter;

namespace ostrevim {

// The page: A4, drawn in dots of 300 per inch.
constexpr int kSheetDpi = 300;
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
// Each marker's black border measures this much on paper, edge to edge; the
// rest of the printed marker (field, white paper to the cutting line) keeps
// the proportions of scenes::PrintLayout.
constexpr double kPrintedMarkerMm = 60.0;

// How many A4 pages the loaded set takes, three markers a page.
int PrintSheetPages();

// Draws page `page` (from 0) of the printable sheets for the loaded marker
// set on a white page of A4 at kSheetDpi: each of its slots' printed marker
// as filled shapes (no picture), a dashed cutting line around it, its slot
// number, file name and size beside it. A slot without a usable pattern is
// left out with a note. Needs a QGuiApplication for the text.
void PaintPrintSheet(QPainter& painter, int page = 0);

// A page as a picture: 8-bit grey, 2480 x 3508.
cv::Mat PrintSheet(int page = 0);

// --print-sheet: writes the pages as PNG (300 dpi recorded in the file; page
// n beside the first as PATH-n), or as one vector PDF for ".pdf". Returns
// the exit status.
int WritePrintSheet(const BatchArgs& args, BatchStreams& streams);

}  // namespace ostrevim
