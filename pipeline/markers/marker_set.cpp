/*
 * Reads a folder's marker files into one MarkerSet and keeps the set the program shares.
 * LoadMarkerSet builds a new set on the side: first the patterns, then for each slot the first
 * replacement candidate that loads, then the notes and look-alike reports. Only at the end does it
 * move the result into Markers(). The loaders signal failure with an empty image or slot and
 * append a reason, so one bad file does not keep the others from loading. ShowReplacementsAt later
 * changes the shared slots in place, so it has an effect only after a load.
 */
#include "markers/marker_set.h"

#include "frame_format.h"
#include "markers/look_alike.h"
#include "markers/marker_numbering.h"
#include "markers/see_through.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <iterator>

namespace ostrevim {

const std::array<const char*, kShippedSlotCount> kPatternFiles{"pat1.png", "pat2.png", "pat3.png"};
const std::array<const char*, kShippedSlotCount> kReplacementFiles{"virtual1.bmp", "virtual2.jpg", "virtual3.bmp"};

namespace {

std::string PathIn(const std::string& dir, const std::string& file)
{
    // An empty dir must be handled first, because back() on an empty string is undefined. The bare
    // name then resolves against the working directory.
    if (dir.empty())
        return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// A JPEG stream cut short still decodes (the decoder fills the rest with grey
// and only warns), so it is caught here: no end marker after the first scan.
bool IsCutShortJpeg(std::ifstream& in)
{
    char start[2] = {};
    // FF D8 opens a JPEG stream; any other file is left for the decoder to judge.
    if (!in.read(start, 2) || start[0] != '\xFF' || start[1] != '\xD8')
        return false;
    const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // FF DA opens a scan and FF D9 ends the image. The search for the end starts at the scan, so
    // an FF D9 among the header bytes before it does not count. A stream with no scan at all is
    // not reported here.
    const size_t firstScan = rest.find("\xFF\xDA");
    return firstScan != std::string::npos && rest.find("\xFF\xD9", firstScan) == std::string::npos;
}

// What is wrong with the file before decoding it, if anything.
std::string FileProblem(const std::string& path)
{
    std::error_code error;
    // A directory can be opened as a stream on Linux, so the kind is checked before opening. A
    // missing file passes this test and gets its message from the failed open below.
    const auto kind = std::filesystem::status(path, error).type();
    if (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found)
        return "is not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot be opened (missing or no permission)";
    // peek leaves the byte in the stream, so IsCutShortJpeg still reads the file from its start.
    if (in.peek() == std::ifstream::traits_type::eof())
        return "is empty";
    if (IsCutShortJpeg(in))
        return "is cut short (its JPEG data stops before the end marker)";
    return {};
}

cv::Mat LoadImage(const std::string& path, int flags, std::vector<LoadProblem>& problems)
{
    // imread returns an empty image without saying why, so the causes that can be told apart
    // beforehand are looked for first. Each failing path adds exactly one entry to problems.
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

// The picture as stored when it has an alpha channel (8 or 16 bits); else empty.
cv::Mat WithAlpha(const std::string& path)
{
    try {
        cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
        // A failed read needs no test of its own: an empty Mat reports one channel and falls
        // through to the empty result. An exception ends there too, and counts as having no alpha.
        if (raw.channels() == 4 && (raw.depth() == CV_8U || raw.depth() == CV_16U))
            return raw;
    } catch (const cv::Exception&) {
    }
    return {};
}

// The picture with its see-through parts laid over white, as 8-bit colour,
// when it has an alpha channel that is not opaque everywhere; else empty.
cv::Mat OverWhiteIfTransparent(const std::string& path)
{
    const cv::Mat raw = WithAlpha(path);
    if (raw.empty())
        return {};
    cv::Mat rgba;
    // Both depths are brought to 0..1, so the blend below is the same for 8 and 16 bits.
    raw.convertTo(rgba, CV_32F, raw.depth() == CV_16U ? 1.0 / 65535 : 1.0 / 255);
    std::vector<cv::Mat> planes;
    cv::split(rgba, planes);
    double least = 1.0;
    cv::minMaxLoc(planes[3], &least);
    if (least >= 1.0)
        return {};
    cv::Mat colour(rgba.size(), CV_8UC3);
    // Black at alpha 0 becomes 0 + 1 = 1, stored as 255; black at alpha 0.25 becomes 0.75, stored
    // as 191. Each colour plane is replaced by its 8-bit result, while planes[3] must stay as
    // floats because the next channel still needs it.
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
    // Built on the first call, so static objects elsewhere can use it during start-up whatever
    // their order of construction.
    static MarkerSet set;
    return set;
}

// Reads the file twice: the grey load supplies the failure reason and the size check, and the
// second read looks for alpha. If that finds see-through parts, its result replaces the first one
// entirely.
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

namespace {

// The picture's alpha when it has one that is not opaque everywhere, as
// 8-bit 1-channel; else empty.
cv::Mat SeeThroughAlpha(const std::string& path)
{
    const cv::Mat raw = WithAlpha(path);
    if (raw.empty())
        return {};
    cv::Mat alpha;
    cv::extractChannel(raw, alpha, 3);
    // 65535 / 257 is exactly 255. The test for see-through parts comes after this rounding, so a
    // 16-bit alpha of 65534 (254.996) already counts as opaque.
    if (raw.depth() == CV_16U)
        alpha.convertTo(alpha, CV_8U, 1.0 / 257.0);
    return SeesThrough(alpha) ? alpha : cv::Mat();
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Marker n's replacement: the first candidate that can be used. Candidates
// passed over are noted; when none can be used, each is a problem.
MarkerSlot FirstUsableReplacement(const std::string& dir, const MarkerFiles& files, int n, const ClipDecoder& decodeGif,
                                  MarkerSet& set)
{
    const std::vector<std::string> candidates = ReplacementCandidates(files, n);
    // By the contract of ReplacementCandidates, slots 1 to 3 get the shipped name even when no
    // file is there, and the loader then reports it missing. Only a later slot should arrive here
    // with an empty list.
    if (candidates.empty()) {
        set.problems.push_back({PathIn(dir, "virtual" + std::to_string(n) + ".*"),
                                "is missing: no picture, video or GIF named virtual" + std::to_string(n)});
        return {};
    }
    // The reasons are held back because their weight is known only after the loop. If virtual1.bmp
    // is damaged and virtual1.png loads, the reason becomes a note; if neither loads, both reasons
    // become problems.
    std::vector<LoadProblem> passed;
    for (auto name = candidates.begin(); name != candidates.end(); ++name) {
        MarkerSlot slot = LoadSlotReplacement(PathIn(dir, *name), passed, decodeGif);
        if (slot.replacement.empty())
            continue;
        for (LoadProblem& p : passed)
            set.notes.push_back({p.file, p.reason + "; " + *name + " is used instead"});
        // A clip added beside the picture make_markers wrote would otherwise
        // go unseen.
        for (auto later = name + 1; later != candidates.end(); ++later)
            set.notes.push_back({PathIn(dir, *later), "is not used: marker " + std::to_string(n) + " shows " + *name +
                                                          ", which comes first"});
        return slot;
    }
    set.problems.insert(set.problems.end(), passed.begin(), passed.end());
    return {};
}

}  // namespace

MarkerSlot LoadSlotReplacement(const std::string& path, std::vector<LoadProblem>& problems, const ClipDecoder& decodeGif)
{
    MarkerSlot slot;
    if (IsClipFile(path)) {
        // The picture route gets this check inside LoadImage; a clip does not pass through there,
        // so it is made here.
        if (const std::string why = FileProblem(path); !why.empty()) {
            problems.push_back({path, why});
            return slot;
        }
        std::string why;
        ReplacementClip clip = LoadClip(path, &why, decodeGif);
        if (clip.frames.empty()) {
            problems.push_back({path, why});
            return slot;
        }
        // The first frame and its coverage are taken before the clip is moved from. A clip of one
        // frame is not kept as a clip, so ShowReplacementsAt leaves that slot alone.
        slot.replacement = clip.frames[0];
        if (!clip.coverage.empty())
            slot.coverage = clip.coverage[0];
        if (clip.frames.size() > 1)
            slot.clip = std::make_shared<const ReplacementClip>(std::move(clip));
        return slot;
    }
    slot.replacement = LoadReplacement(path, problems);
    if (slot.replacement.empty())
        return slot;
    // Premultiplied walks both images with the same indices, so the sizes must agree. They can
    // differ for one file, since IMREAD_COLOR applies a stored orientation and IMREAD_UNCHANGED
    // does not; the picture then stays opaque. An empty alpha never equals the size of a loaded
    // picture.
    if (const cv::Mat alpha = SeeThroughAlpha(path); alpha.size() == slot.replacement.size()) {
        slot.coverage = Coverage(alpha);
        slot.replacement = Premultiplied(slot.replacement, alpha);
    }
    return slot;
}

void LoadMarkerSet(const std::string& dir, const ClipDecoder& decodeGif)
{
    MarkerSet set;
    const MarkerFiles files = ListMarkerFiles(dir);
    std::vector<std::string> leftOut;
    set.slots.assign(MarkerCount(files, &leftOut), {});
    for (int i = 0; i < set.SlotCount(); ++i)
        set.slots[i].pattern = LoadPattern(PathIn(dir, PatternFile(i + 1)), set.problems, &set.notes);
    for (int i = 0; i < set.SlotCount(); ++i) {
        // The returned slot carries no pattern, so the one loaded above is put back before the
        // slot is overwritten.
        MarkerSlot replacement = FirstUsableReplacement(dir, files, i + 1, decodeGif, set);
        replacement.pattern = set.slots[i].pattern;
        set.slots[i] = std::move(replacement);
    }
    // With files for markers 1 to 4 and 6, the set ends at 4, the note is filed under pat5.png and
    // the files of marker 6 are listed as left out.
    if (!leftOut.empty())
        set.notes.push_back({PathIn(dir, PatternFile(set.SlotCount() + 1)),
                             "missing, so the set ends at marker " + std::to_string(set.SlotCount()) +
                                 "; left out: " + JoinNames(leftOut)});
    std::vector<cv::Mat> patterns;
    // Empty patterns are passed on too: the index must remain the slot number less one, or the
    // reports would name the wrong files.
    for (const MarkerSlot& slot : set.slots)
        patterns.push_back(slot.pattern);
    for (const LookAlike& pair : FindLookAlikes(patterns)) {
        char distance[64];
        std::snprintf(distance, sizeof distance, "%.2f", pair.distance);
        const std::string turned =
            pair.quarterTurns == 0 ? "" : "turned " + std::to_string(90 * pair.quarterTurns) + " degrees, ";
        const std::string like = pair.seen == pair.stored ? "itself" : PatternFile(pair.stored);
        set.lookAlikes.push_back({PathIn(dir, PatternFile(pair.seen)),
                             turned + "looks like " + like + " (distance " + distance +
                                 "; a match needs less than 0.28): " +
                                 (pair.seen == pair.stored ? "it may be painted turned"
                                                           : "one may be taken for the other")});
    }
    // Replaces the whole set at once, so an exception during loading leaves the previous one in
    // place. References to slots of the old set are invalid from here on.
    Markers() = std::move(set);
}

// Assigning a Mat shares its pixels, so changing the frame costs no copy; writing into a slot's
// replacement would alter the clip itself.
void ShowReplacementsAt(double seconds)
{
    for (MarkerSlot& slot : Markers().slots) {
        if (!slot.clip)
            continue;
        const int due = DueFrame(seconds, slot.clip->framesPerSecond, static_cast<int>(slot.clip->frames.size()));
        slot.replacement = slot.clip->frames[due];
        // Coverage holds either nothing or one entry per frame, so the same index fits both.
        // Colour and coverage must come from the same frame, as the colour is already multiplied
        // by that frame's alpha.
        if (!slot.clip->coverage.empty())
            slot.coverage = slot.clip->coverage[due];
    }
}

std::string DescribeLoadProblems(const MarkerSet& set)
{
    std::string text;
    for (const auto* list : {&set.problems, &set.notes})
        for (const auto& p : *list)
            text += p.file + ": " + p.reason + "\n";
    return text;
}

std::string DescribeLookAlikes(const MarkerSet& set)
{
    std::string text;
    for (const auto& p : set.lookAlikes)
        text += p.file + ": " + p.reason + "\n";
    return text;
}

}  // namespace ostrevim
