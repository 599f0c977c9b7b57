/*
 * Writes a one-page PDF that holds a single picture as a JPEG stretched over the page. The whole
 * document is built in memory, because the cross-reference table at its end needs the byte
 * position of each object. The file is opened last, so a failed encoding leaves an existing file
 * untouched.
 */
#include "pdf_page.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace ostrevim {
namespace {

// PDF objects written in order, remembering each one's byte offset for the
// cross-reference table.
struct PdfText {
    std::ostringstream body;
    std::vector<std::streamoff> offsets;

    void BeginObject()
    {
        // The position is taken before the header is written, and the new list size becomes the
        // object number. References such as "2 0 R" are fixed text, so the five objects must keep
        // their order.
        offsets.push_back(body.tellp());
        body << offsets.size() << " 0 obj\n";
    }
    void EndObject() { body << "\nendobj\n"; }
};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

bool WritePdfPage(const std::string& path, const cv::Mat& picture, double pageWidthPt, double pageHeightPt)
{
    std::vector<uchar> jpeg;
    if (!cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}))
        return false;
    // The colour space has to agree with the number of channels in the JPEG.
    const bool grey = picture.channels() == 1;
    const std::string w = Number(pageWidthPt), h = Number(pageHeightPt);
    // PDF draws an image in a unit square; this matrix scales it to the page width and height,
    // without keeping the picture's own proportions.
    const std::string drawing = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";

    PdfText pdf;
    // The bytes above 127 in the second line tell other programs that the file is binary.
    pdf.body << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    pdf.BeginObject();
    pdf.body << "<< /Type /Catalog /Pages 2 0 R >>";
    pdf.EndObject();
    pdf.BeginObject();
    pdf.body << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    pdf.EndObject();
    pdf.BeginObject();
    pdf.body << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << w << " " << h
             << "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>";
    pdf.EndObject();
    pdf.BeginObject();
    pdf.body << "<< /Type /XObject /Subtype /Image /Width " << picture.cols << " /Height " << picture.rows
             << " /ColorSpace " << (grey ? "/DeviceGray" : "/DeviceRGB")
             << " /BitsPerComponent 8 /Filter /DCTDecode /Length " << jpeg.size() << " >>\nstream\n";
    // /Length counts exactly these bytes; the line break before endstream is not part of it.
    pdf.body.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    pdf.body << "\nendstream";
    pdf.EndObject();
    pdf.BeginObject();
    pdf.body << "<< /Length " << drawing.size() << " >>\nstream\n" << drawing << "\nendstream";
    pdf.EndObject();

    const std::streamoff xref = pdf.body.tellp();
    // The count includes the free entry 0, so five objects give "0 6".
    pdf.body << "xref\n0 " << pdf.offsets.size() + 1 << "\n0000000000 65535 f \n";
    for (const std::streamoff offset : pdf.offsets) {
        char entry[24];
        // Each entry must be exactly 20 bytes, line end included. The first object starts after 9
        // + 6 header bytes, so its entry begins 0000000015.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
        pdf.body << entry;
    }
    pdf.body << "trailer\n<< /Size " << pdf.offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n"
             << xref << "\n%%EOF\n";

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pdf.body.str();
    // Flushing brings out errors still hidden in the buffer; a file that could not be opened gives
    // false here too.
    return static_cast<bool>(out.flush());
}

}  // namespace ostrevim
