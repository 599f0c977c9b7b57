#include "print_sheet.h"

#include "scenes/marker_art.h"
#include "marker_set.h"
#include "media_paths.h"
#include "pdf_page.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

namespace ostrevim {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

int Dots(double mm) { return static_cast<int>(std::lround(mm * kSheetDpi / 25.4)); }

// The printed proportions of the shipped markers, scaled to the stated size.
scenes::PrintLayout PaperLayout()
{
    const scenes::PrintLayout unit;
    const double scale = Dots(kPrintedMarkerMm) / static_cast<double>(unit.MarkerSize());
    scenes::PrintLayout layout;
    layout.border = static_cast<int>(std::lround(unit.border * scale));
    layout.field = Dots(kPrintedMarkerMm) - 2 * layout.border;
    layout.margin = Dots(kCuttingMarginMm);
    return layout;
}

void DashedRectangle(cv::Mat& page, cv::Rect r)
{
    const int dash = Dots(3.0), thickness = 3;
    const std::array<cv::Point, 5> c = {r.tl(), cv::Point(r.x + r.width, r.y), r.br(),
                                        cv::Point(r.x, r.y + r.height), r.tl()};
    for (int side = 0; side < 4; ++side) {
        const cv::Point a = c[side], b = c[side + 1];
        const double length = cv::norm(b - a);
        for (double s = 0; s < length; s += 2 * dash) {
            const double e = std::min(length, s + dash);
            cv::line(page, a + (b - a) * (s / length), a + (b - a) * (e / length), cv::Scalar(0), thickness);
        }
    }
}

void Text(cv::Mat& page, const std::string& text, cv::Point at, double scale, int thickness = 3)
{
    cv::putText(page, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0), thickness, cv::LINE_AA);
}

}  // namespace

cv::Mat PrintSheet()
{
    cv::Mat page(Dots(kA4HeightMm), Dots(kA4WidthMm), CV_8UC1, cv::Scalar(255));
    const scenes::PrintLayout layout = PaperLayout();
    const int left = Dots(20.0), top = Dots(28.0), gap = Dots(6.0);
    char size[96];
    std::snprintf(size, sizeof size, "Print at 100%% (no scaling). Black border %.0f x %.0f mm.", kPrintedMarkerMm,
                  kPrintedMarkerMm);
    char parts[96];
    std::snprintf(parts, sizeof parts, "Field %.0f mm, border %.0f mm, white margin to the cut %.0f mm.",
                  layout.field * 25.4 / kSheetDpi, layout.border * 25.4 / kSheetDpi, kCuttingMarginMm);
    Text(page, "Ostrevim markers", cv::Point(left, Dots(12.0)), 2.4, 5);
    Text(page, size, cv::Point(left, Dots(18.0)), 1.4);
    Text(page, parts, cv::Point(left, Dots(23.0)), 1.4);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const cv::Point origin(left, top + (slot - 1) * (layout.SheetSize() + gap));
        const cv::Point label(origin.x + layout.SheetSize() + Dots(8.0), origin.y + layout.margin + Dots(10.0));
        Text(page, "Slot " + std::to_string(slot), label, 3.0, 6);
        Text(page, kPatternFiles[slot - 1], label + cv::Point(0, Dots(10.0)), 1.6);
        const cv::Mat& pattern = Markers().slots[slot - 1].pattern;
        if (pattern.empty()) {
            Text(page, "(pattern missing)", label + cv::Point(0, Dots(18.0)), 1.6);
            continue;
        }
        Text(page, "cut along the dashed line", label + cv::Point(0, Dots(18.0)), 1.2, 2);
        cv::Mat printed;
        cv::cvtColor(scenes::PrintedMarker(pattern, layout), printed, cv::COLOR_BGR2GRAY);
        printed.copyTo(page(cv::Rect(origin, printed.size())));
        DashedRectangle(page, cv::Rect(origin, printed.size()));
    }
    return page;
}

int WritePrintSheet(const BatchArgs& args, BatchStreams& streams)
{
    LoadMarkersReporting(args.markersDir, streams.err);
    const cv::Mat page = PrintSheet();
    const bool pdf = LowerExtension(args.sheetPath) == ".pdf";
    bool ok = false;
    try {
        ok = pdf ? WritePdfPage(args.sheetPath, page, kA4WidthMm * kPointsPerMm, kA4HeightMm * kPointsPerMm)
                 : cv::imwrite(args.sheetPath, page);
    } catch (const cv::Exception&) {
    }
    if (!ok) {
        streams.err << args.sheetPath << ": cannot be written\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace ostrevim
