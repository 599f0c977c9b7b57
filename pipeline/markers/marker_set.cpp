#include "markers/marker_set.h"

#include "frame_format.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ostrevim {

const std::array<const char*, kShippedSlotCount> kPatternFiles{"pat1.png", "pat2.png", "pat3.png"};
const std::array<const char*, kShippedSlotCount> kReplacementFiles{"virtual1.bmp", "virtual2.jpg", "virtual3.bmp"};

namespace {

std::string PathIn(const std::string& dir, const char* file)
{
    if (dir.empty())
        return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// A JPEG stream cut short still decodes (the decoder fills the rest with grey
// and only warns), so it is caught here: no end marker after the first scan.
bool IsCutShortJpeg(std::ifstream& in)
{
    char start[2] = {};
    if (!in.read(start, 2) || start[0] != '\xFF' || start[1] != '\xD8')
        return false;
    const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t firstScan = rest.find("\xFF\xDA");
    return firstScan != std::string::npos && rest.find("\xFF\xD9", firstScan) == std::string::npos;
}

// What is wrong with the file before decoding it, if anything.
std::string FileProblem(const std::string& path)
{
    std::error_code error;
    const auto kind = std::filesystem::status(path, error).type();
    if (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found)
        return "is not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot be opened (missing or no permission)";
    if (in.peek() == std::ifstream::traits_type::eof())
        return "is empty";
    if (IsCutShortJpeg(in))
        return "is cut short (its JPEG data stops before the end marker)";
    return {};
}

cv::Mat LoadImage(const std::string& path, int flags, std::vector<LoadProblem>& problems)
{
    if (const std::string why = FileProblem(path); !why.empty()) {
        problems.push_back({path, why});
        return {};
    }
    cv::Mat image;
    try {
        image = cv::imread(path, flags);
    } catch (const cv::Exception& e) {
        problems.push_back({path, "cannot be decoded (" + e.err + ")"});  // e.g. a header claiming billions of pixels
        return {};
    }
    if (image.empty())
        problems.push_back({path, "is not a readable image (damaged, cut short or of an unknown format)"});
    return image;
}

// The picture with its see-through parts laid over white, as 8-bit colour,
// when it has an alpha channel that is not opaque everywhere; else empty.
cv::Mat OverWhiteIfTransparent(const std::string& path)
{
    cv::Mat raw;
    try {
        raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return {};
    }
    if (raw.channels() != 4 || (raw.depth() != CV_8U && raw.depth() != CV_16U))
        return {};
    cv::Mat rgba;
    raw.convertTo(rgba, CV_32F, raw.depth() == CV_16U ? 1.0 / 65535 : 1.0 / 255);
    std::vector<cv::Mat> planes;
    cv::split(rgba, planes);
    double least = 1.0;
    cv::minMaxLoc(planes[3], &least);
    if (least >= 1.0)
        return {};
    cv::Mat colour(rgba.size(), CV_8UC3);
    for (int c = 0; c < 3; ++c) {
        // c * a + white * (1 - a)
        cv::Mat over = planes[c].mul(planes[3]) + (1.0 - planes[3]);
        over.convertTo(planes[c], CV_8U, 255.0);
    }
    cv::merge(std::vector<cv::Mat>(planes.begin(), planes.begin() + 3), colour);
    return colour;
}

// Some decoders (Radiance HDR, PFM) ignore the grey or colour request and
// deliver their own format, which the matcher and the painter would skip.
cv::Mat AsGrey(const cv::Mat& image)
{
    if (image.empty() || image.type() == CV_8UC1)
        return image;
    cv::Mat grey;
    cv::cvtColor(AsColourFrame(image), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

}  // namespace

std::string PatternFile(int slot) { return "pat" + std::to_string(slot) + ".png"; }

MarkerSet& Markers()
{
    static MarkerSet set;
    return set;
}

cv::Mat LoadPattern(const std::string& path, std::vector<LoadProblem>& problems, std::vector<LoadProblem>* notes)
{
    cv::Mat pattern = AsGrey(LoadImage(path, cv::IMREAD_GRAYSCALE, problems));
    if (pattern.empty())
        return {};
    if (pattern.size() != cv::Size(kPatternSize, kPatternSize)) {
        problems.push_back({path, "is " + std::to_string(pattern.cols) + " x " + std::to_string(pattern.rows) +
                                      " pixels, a pattern must be 200 x 200"});
        return {};
    }
    // The grey load drops alpha, which would turn see-through parts into
    // whatever colour they happen to store.
    if (const cv::Mat overWhite = OverWhiteIfTransparent(path); !overWhite.empty()) {
        cv::cvtColor(overWhite, pattern, cv::COLOR_BGR2GRAY);
        if (notes)
            notes->push_back({path, "has transparent parts, taken as white paper"});
    }
    return pattern;
}

cv::Mat LoadReplacement(const std::string& path, std::vector<LoadProblem>& problems)
{
    const cv::Mat replacement = AsColourFrame(LoadImage(path, cv::IMREAD_COLOR, problems));
    // The paint reads it through the same 16-bit positions as a frame.
    if (FrameTooLarge(replacement)) {
        problems.push_back({path, "is " + std::to_string(replacement.cols) + " x " + std::to_string(replacement.rows) +
                                      " pixels; at most " + std::to_string(kMaxFrameSide) +
                                      " per side can be painted"});
        return {};
    }
    return replacement;
}

void LoadMarkerSet(const std::string& dir)
{
    MarkerSet set;
    for (int i = 0; i < set.SlotCount(); ++i)
        set.slots[i].pattern = LoadPattern(PathIn(dir, kPatternFiles[i]), set.problems, &set.notes);
    for (int i = 0; i < set.SlotCount(); ++i)
        set.slots[i].replacement = LoadReplacement(PathIn(dir, kReplacementFiles[i]), set.problems);
    Markers() = std::move(set);
}

std::string DescribeLoadProblems(const MarkerSet& set)
{
    std::string text;
    for (const auto* list : {&set.problems, &set.notes})
        for (const auto& p : *list)
            text += p.file + ": " + p.reason + "\n";
    return text;
}

}  // namespace ostrevim
