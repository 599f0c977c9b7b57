/*
 * Lays the loaded marker set out on A4 pages and puts the same drawing out as a PDF, as PNG files
 * or as a grey matrix. PaintPrintSheet does the page drawing through a QPainter, in dots of
 * kSheetDpi, so that the vector and the raster output share one layout. The patterns come from the
 * set behind Markers(), so a set has to be loaded before pages are counted or painted.
 * WritePrintSheet keeps that order: markers, output path, OffscreenGui, then the pages.
 */
#include "print_sheet.h"

#include "batch_markers.h"
#include "markers/marker_set.h"
#include "media_paths.h"
#include "offscreen_gui.h"
#include "output_paths.h"
#include "scenes/marker_art.h"

#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <map>
#include <vector>

namespace ostrevim {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kMarkersPerPage = 3;

// Keeps the fraction, for positions and scales: 60 mm is 708.66 dots.
double Dots(double mm) { return mm * kSheetDpi / kMmPerInch; }
// Rounded, for image and font sizes: 210 mm is 2480.3 dots and becomes 2480, 297 mm becomes 3508.
int WholeDots(double mm) { return static_cast<int>(std::lround(Dots(mm))); }

// A run of equal grey pixels in one row, and the rows it spans so far.
struct Run {
    int x, length, grey;
    int top, height;
};

// The printed marker of a pattern as drawn by the scene library, one
// pattern pixel per unit: one filled path per grey level, paper white left
// out. Equal runs in consecutive rows are merged into one rectangle.
std::map<int, QPainterPath> MarkerShapes(const cv::Mat& pattern, const scenes::PrintLayout& layout)
{
    cv::Mat printed;
    cv::cvtColor(scenes::PrintedMarker(pattern, layout), printed, cv::COLOR_BGR2GRAY);
    std::map<int, QPainterPath> shapes;
    const auto close = [&shapes](const Run& r) { shapes[r.grey].addRect(r.x, r.top, r.length, r.height); };
    // Runs of the row above that can still grow downwards; a run is in here or already closed into
    // a path, not both.
    std::vector<Run> open;
    for (int y = 0; y < printed.rows; ++y) {
        const uchar* row = printed.ptr<uchar>(y);
        std::vector<Run> next;
        for (int x = 0; x < printed.cols;) {
            int end = x + 1;
            while (end < printed.cols && row[end] == row[x])
                ++end;
            // White runs are not recorded, but x still moves past them, so they only show as gaps
            // between the runs kept.
            if (row[x] != 255)
                next.push_back({x, end - x, row[x], y, 1});
            x = end;
        }
        // Runs are in x order in both rows: a merge walk pairs the equal ones.
        size_t o = 0;
        for (Run& run : next) {
            // Both rows are sorted by x, so an open run that starts further left can match no
            // later run either and is finished.
            while (o < open.size() && open[o].x < run.x)
                close(open[o++]);
            // The run takes over the top of its match and grows by one row: equal runs in rows 10,
            // 11 and 12 end with top 10 and height 3. An open run with the same x but another
            // length or grey stays at o and is closed by a later step.
            if (o < open.size() && open[o].x == run.x && open[o].length == run.length && open[o].grey == run.grey) {
                run.top = open[o].top;
                run.height = open[o].height + 1;
                ++o;
            }
        }
        while (o < open.size())
            close(open[o++]);
        open = std::move(next);
    }
    // Runs that reach the last row have no row below to close them.
    for (const Run& r : open)
        close(r);
    for (auto& [grey, path] : shapes)
        path.setFillRule(Qt::WindingFill);  // touching rectangles fill as one shape, without seams
    return shapes;
}

void Text(QPainter& painter, const QString& text, QPointF at, int pixelSize, bool bold = false)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
    painter.drawText(at, text);
}

QString Format(const char* format, double a, double b = 0.0, double c = 0.0)
{
    // Text beyond 127 bytes would be cut off. The three values are passed whatever the format
    // uses; printf ignores the surplus ones.
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return QString::fromUtf8(text);
}

QImage PageImage(int number)
{
    // The pixels start out uninitialised; the white rectangle that PaintPrintSheet draws first
    // covers them.
    QImage page(WholeDots(kA4WidthMm), WholeDots(kA4HeightMm), QImage::Format_Grayscale8);
    // Qt takes the density per metre: 300 / 25.4 * 1000 rounds to 11811.
    const int dotsPerMetre = static_cast<int>(std::lround(kSheetDpi / kMmPerInch * 1000.0));
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&page);
    PaintPrintSheet(painter, number);
    return page;
}

bool WritePdf(const std::string& path)
{
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter's origin is the corner of the paper, and with the resolution
    // below one unit is one dot, as in PageImage.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(kSheetDpi);
    writer.setCreator("ostrevim-batch");
    writer.setTitle("Marcadores de Ostrevim");
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 0; page < PrintSheetPages(); ++page) {
        // begin() has already opened the first page, so only the later ones are asked for.
        if (page > 0 && !writer.newPage())
            return false;
        PaintPrintSheet(painter, page);
    }
    return painter.end();
}

// Page 1 at path, page n at path-n (sheet.png, sheet-2.png, ...).
std::string PagePath(const std::string& path, int page)
{
    if (page == 0)
        return path;
    // The folder and extension are kept: page 1 of "out/sheet.png" goes to "out/sheet-2.png".
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + "-" + std::to_string(page + 1) + p.extension().string())).string();
}

// Stops at the first page that cannot be saved; the pages before it stay on disk.
bool WritePngs(const std::string& path)
{
    for (int page = 0; page < PrintSheetPages(); ++page)
        if (!PageImage(page).save(QString::fromStdString(PagePath(path, page)), "PNG"))
            return false;
    return true;
}

}  // namespace

// Division rounded up: 3 slots take 1 page, 4 take 2. An empty set still gives one page, with the
// headings alone.
int PrintSheetPages() { return std::max(1, (Markers().SlotCount() + kMarkersPerPage - 1) / kMarkersPerPage); }

void PaintPrintSheet(QPainter& painter, int page)
{
    painter.fillRect(QRectF(0, 0, Dots(kA4WidthMm), Dots(kA4HeightMm)), Qt::white);
    painter.setPen(Qt::black);
    const scenes::PrintLayout layout;
    // The layout counts in pattern pixels; this scale makes MarkerSize() of them span 60 mm, and
    // the field, border and margin follow from it.
    const double mmPerUnit = kPrintedMarkerMm / layout.MarkerSize();
    const double dotsPerUnit = Dots(mmPerUnit);
    const double left = Dots(20.0), top = Dots(28.0), gap = Dots(6.0);
    const double sheet = layout.SheetSize() * dotsPerUnit;

    const int pages = PrintSheetPages();
    Text(painter,
         pages == 1 ? QString("Marcadores de Ostrevim")
                    : QString("Marcadores de Ostrevim (página %1 de %2)").arg(page + 1).arg(pages),
         {left, Dots(12.0)}, WholeDots(5.5), true);
    Text(painter,
         Format("Imprima al 100 %% (sin ajustar a la página). Borde negro de %.0f x %.0f mm.", kPrintedMarkerMm,
                kPrintedMarkerMm),
         {left, Dots(18.0)}, WholeDots(3.5));
    Text(painter,
         Format("Campo de %.0f mm, borde de %.0f mm, margen blanco hasta el corte de %.0f mm.",
                layout.field * mmPerUnit, layout.border * mmPerUnit, layout.margin * mmPerUnit),
         {left, Dots(23.0)}, WholeDots(3.5));

    QPen cutting(Qt::black, Dots(0.25));
    // Qt measures dashes in pen widths, so 3 mm with a 0.25 mm pen is 12.
    const double dash = Dots(3.0) / cutting.widthF();
    cutting.setDashPattern({dash, dash});
    // Slots count from 1 and pages from 0: page 1 starts at slot 4 and ends at slot 6 or at the
    // last slot.
    const int first = page * kMarkersPerPage + 1;
    for (int slot = first; slot <= std::min(Markers().SlotCount(), first + kMarkersPerPage - 1); ++slot) {
        // The place depends on the slot number alone, so a slot without a pattern leaves a gap and
        // the others do not move.
        const QPointF origin(left, top + (slot - first) * (sheet + gap));
        const QPointF label(origin.x() + sheet + Dots(8.0), origin.y() + layout.margin * dotsPerUnit + Dots(10.0));
        Text(painter, QString("Marcador %1").arg(slot), label, WholeDots(7.0), true);
        Text(painter, QString::fromStdString(PatternFile(slot)), label + QPointF(0, Dots(10.0)), WholeDots(4.0));
        const cv::Mat& pattern = Markers().slots[slot - 1].pattern;
        if (pattern.empty()) {
            Text(painter, "(falta el patrón)", label + QPointF(0, Dots(18.0)), WholeDots(4.0));
            continue;
        }
        Text(painter, "corte por la línea discontinua", label + QPointF(0, Dots(18.0)), WholeDots(3.0));
        painter.save();
        painter.translate(origin);
        painter.scale(dotsPerUnit, dotsPerUnit);
        painter.setPen(Qt::NoPen);
        for (const auto& [grey, shape] : MarkerShapes(pattern, layout))
            painter.fillPath(shape, QColor(grey, grey, grey));
        // Back to page dots before the cutting line, whose width and rectangle are given in dots
        // and would otherwise be scaled too.
        painter.restore();
        painter.setPen(cutting);
        painter.drawRect(QRectF(origin, QSizeF(sheet, sheet)));
        painter.setPen(Qt::black);
    }
}

cv::Mat PrintSheet(int number)
{
    OffscreenGui gui;
    const QImage page = PageImage(number);
    // The matrix only borrows the image's memory, with its row stride, so it is cloned before the
    // image goes.
    return cv::Mat(page.height(), page.width(), CV_8UC1, const_cast<uchar*>(page.constBits()),
                   static_cast<size_t>(page.bytesPerLine()))
        .clone();
}

int WritePrintSheet(const BatchArgs& args, BatchStreams& streams)
{
    MarkerFolder markers;
    if (!LoadBatchMarkers(args.markersDir, MarkerUse::Required, streams.err, &markers))
        return kExitFailure;
    std::string problem;
    if (!PrepareOutputPath(args.sheetPath, &problem)) {
        Failure(streams.err) << problem << "\n";
        return kExitFailure;
    }
    OffscreenGui gui;
    const bool pdf = LowerExtension(args.sheetPath) == ".pdf";
    // A path without the .pdf extension gets PNG data, whatever its own extension says.
    const bool ok = pdf ? WritePdf(args.sheetPath) : WritePngs(args.sheetPath);
    if (!ok) {
        Failure(streams.err) << WriteFailure(args.sheetPath) << "\n";
        return kExitFailure;
    }
    int printed = 0;
    for (const MarkerSlot& slot : Markers().slots)
        printed += slot.pattern.empty() ? 0 : 1;
    const int pages = PrintSheetPages();
    streams.out << "wrote " << args.sheetPath;
    if (pages > 1)
        streams.out << (pdf ? "" : " to " + PagePath(args.sheetPath, pages - 1)) << ": " << pages << " pages of";
    else
        streams.out << ":";
    streams.out << " A4 " << (pdf ? "PDF" : "PNG at 300 dpi") << ", " << printed << " of " << Markers().SlotCount()
                << " markers from " << ShowMarkerFolder(markers) << "\n";
    return kExitOk;
}

}  // namespace ostrevim
