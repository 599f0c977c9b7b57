/*
 * Checks what loading a marker folder does when one of its files is missing, damaged or in an
 * unusual format. A case names one file and a function that writes it; LoadWith fills a temporary
 * folder with usable files, swaps in that one, loads the folder and hands back the set. The tests
 * then look at the reported problems and notes, and at the slots, both directly and through the
 * matcher and the paste. Loading changes the global Markers(), which the fixture saves before and
 * restores after each test.
 */
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "result_composition.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

// White with one black quadrant, a different one per slot: far apart in L2.
cv::Mat SlotPattern(int slot)
{
    cv::Mat p(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255));
    const int half = kPatternSize / 2;
    // Slots 1, 2 and 3 blacken the top left, top right and bottom left quadrant: slot 3 gives
    // column 2 % 2 = 0 and row 2 / 2 = 1.
    p(cv::Rect((slot - 1) % 2 * half, (slot - 1) / 2 * half, half, half)).setTo(0);
    return p;
}

// Noisy, so that most of an encoded file is picture data.
cv::Mat SlotReplacement(int slot)
{
    cv::Mat picture(60, 80, CV_8UC3);
    // Seeding with the slot makes the picture repeatable: a test can call this again and compare
    // with what was loaded. The upper bound is exclusive, so samples run from 0 to 255.
    cv::RNG(slot).fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

std::vector<unsigned char> Encoded(const cv::Mat& image, const std::string& ext)
{
    std::vector<unsigned char> bytes;
    cv::imencode(ext, image, bytes);
    return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes, size_t count)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), count);
}

// Content in the given format under whatever name: decoders go by content.
void WriteAs(const std::string& ext, const fs::path& path, const cv::Mat& image)
{
    const std::vector<unsigned char> bytes = Encoded(image, ext);
    WriteBytes(path, bytes, bytes.size());
}

// The first half of the encoded picture.
void WriteCutShort(const fs::path& path, const cv::Mat& image)
{
    const std::vector<unsigned char> bytes = Encoded(image, path.extension().string());
    WriteBytes(path, bytes, bytes.size() / 2);
}

// The CRC-32 that PNG uses, one bit at a time, low bit first. 0u - (crc & 1u) is all ones when the
// low bit is set and zero otherwise, so the polynomial is mixed in only for a set bit, without a
// branch.
uint32_t Crc32(const unsigned char* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims 100000 x 100000 pixels, checksum intact.
void WriteOversizedPng(const fs::path& path)
{
    std::vector<unsigned char> bytes = Encoded(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)), ".png");
    // PNG stores integers with the high byte first: 100000 is 0x000186A0 and goes in as 00 01 86
    // A0.
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    put(16, 100000);  // IHDR width and height follow the chunk type at 12
    put(20, 100000);
    // The checksum covers the 4-byte type and the 13 header bytes, offsets 12 to 28, and sits
    // right after them at 29. It has to be computed once both sizes are in place, or it would not
    // match them.
    put(29, Crc32(bytes.data() + 12, 17));
    WriteBytes(path, bytes, bytes.size());
}

cv::Mat WithAlpha(const cv::Mat& grey, int alpha)
{
    cv::Mat bgra;
    cv::Mat channels[] = {grey, grey, grey, cv::Mat(grey.size(), CV_8UC1, cv::Scalar(255))};
    channels[3](cv::Rect(0, 0, 10, 10)).setTo(alpha);
    cv::merge(channels, 4, bgra);
    return bgra;
}

cv::Mat Colour(const cv::Mat& grey)
{
    cv::Mat bgr;
    cv::Mat channels[] = {grey, grey, grey};
    cv::merge(channels, 3, bgr);
    return bgr;
}

// 257 maps the 8-bit range exactly onto the 16-bit one: 0 stays 0 and 255 becomes 65535. convertTo
// keeps the channel count, so grey and colour pictures both work.
cv::Mat Deeper(const cv::Mat& image)
{
    cv::Mat deep;
    image.convertTo(deep, CV_16U, 257.0);
    return deep;
}

// One file to spoil and the outcome to expect. write gets the full path after the good file there
// has been removed, so a writer that does nothing leaves the file missing.
struct Case {
    std::string name;
    std::string file;  // one of the six marker files
    std::function<void(const fs::path&)> write;
    std::string reason;  // expected in the one problem; empty when the file is usable
};

class BadMarkerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        dir_ = fs::temp_directory_path() / ("ostrevim-bad-markers-" + std::to_string(::getpid()));
    }
    void TearDown() override
    {
        Markers() = saved_;
        fs::remove_all(dir_);
    }

    // Five good files and the case's own; then the set as loaded.
    MarkerSet LoadWith(const Case& c)
    {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
            cv::imwrite((dir_ / kPatternFiles[slot - 1]).string(), SlotPattern(slot));
            cv::imwrite((dir_ / kReplacementFiles[slot - 1]).string(), SlotReplacement(slot));
        }
        // Removed first because kMissing writes nothing; otherwise the good file would stay and
        // the case would test nothing.
        fs::remove(dir_ / c.file);
        c.write(dir_ / c.file);
        LoadMarkerSet(dir_.string());
        return Markers();
    }

    fs::path dir_;

private:
    MarkerSet saved_;
};

// The 1-based slot a file belongs to, as pattern or replacement; 0 for a name in neither list,
// which equals no slot number.
int SlotOf(const std::string& file)
{
    for (int i = 0; i < kShippedSlotCount; ++i)
        if (file == kPatternFiles[i] || file == kReplacementFiles[i])
            return i + 1;
    return 0;
}

bool IsPatternFile(const std::string& file) { return file.rfind("pat", 0) == 0; }

// Whether the slot's replacement changes anything when pasted over a square.
bool Paints(int slot)
{
    const cv::Mat blank(200, 200, CV_8UC3, cv::Scalar::all(0));
    // A plain assignment would share blank's pixels, so the paste would show in both and the
    // difference would come out as 0.
    cv::Mat result = blank.clone();
    PasteReplacement(slot, result, {cv::Point(20, 20), cv::Point(20, 180), cv::Point(180, 180), cv::Point(180, 20)}, 0);
    return cv::norm(result, blank, cv::NORM_INF) > 0.0;
}

const auto kText = [](const fs::path& p) { std::ofstream(p) << "GIF89a? no, just some words\n"; };
// Braces matter: std::ofstream(p); would declare a variable named p instead of creating the empty
// file.
const auto kEmpty = [](const fs::path& p) { std::ofstream{p}; };
const auto kMissing = [](const fs::path&) {};

}  // namespace

TEST_F(BadMarkerFiles, EachUnusableFileIsNamedOnceAndOnlyItsSlotIsLost)
{
    const cv::Mat grey = SlotPattern(1);
    const std::vector<Case> cases = {
        {"missing pattern", "pat1.png", kMissing, "missing"},
        {"empty pattern", "pat2.png", kEmpty, "is empty"},
        {"pattern cut short", "pat3.png", [&](auto p) { WriteCutShort(p, SlotPattern(3)); }, "not a readable image"},
        {"text named .png", "pat1.png", kText, "not a readable image"},
        {"pattern 199 wide", "pat2.png", [](auto p) { cv::imwrite(p.string(), cv::Mat(200, 199, CV_8UC1, cv::Scalar(0))); },
         "199 x 200 pixels"},
        {"pattern claiming 10^10 pixels", "pat3.png", WriteOversizedPng, "cannot be decoded"},
        {"pattern with see-through corner (over white)", "pat1.png",
         [&](auto p) { cv::imwrite(p.string(), WithAlpha(grey, 0)); }, ""},
        {"pattern with opaque alpha", "pat1.png", [&](auto p) { cv::imwrite(p.string(), WithAlpha(grey, 255)); }, ""},
        {"16-bit pattern", "pat1.png", [&](auto p) { cv::imwrite(p.string(), Deeper(grey)); }, ""},
        {"colour pattern", "pat1.png", [&](auto p) { cv::imwrite(p.string(), Colour(grey)); }, ""},
        {"pattern as Radiance HDR (decoded as colour whatever asked)", "pat2.png",
         [](auto p) { WriteAs(".hdr", p, SlotPattern(2)); }, ""},
        {"missing replacement", "virtual3.bmp", kMissing, "missing"},
        {"empty replacement", "virtual1.bmp", kEmpty, "is empty"},
        {"bmp cut short", "virtual1.bmp", [](auto p) { WriteCutShort(p, SlotReplacement(1)); }, "not a readable image"},
        {"jpeg cut short", "virtual2.jpg", [](auto p) { WriteCutShort(p, SlotReplacement(2)); }, "cut short"},
        {"text named .jpg", "virtual2.jpg", kText, "not a readable image"},
        {"grey replacement", "virtual3.bmp", [](auto p) { cv::imwrite(p.string(), cv::Mat(9, 7, CV_8UC1, cv::Scalar(99))); }, ""},
        {"4-channel replacement", "virtual2.jpg",
         [](auto p) { WriteAs(".png", p, cv::Mat(9, 7, CV_8UC4, cv::Scalar::all(99))); }, ""},
        {"16-bit replacement", "virtual1.bmp", [](auto p) { WriteAs(".png", p, Deeper(SlotReplacement(1))); }, ""},
        {"grey replacement as PFM (decoded as grey whatever asked)", "virtual2.jpg",
         [](auto p) { WriteAs(".pfm", p, cv::Mat(9, 7, CV_32FC1, cv::Scalar(200.0))); }, ""},
        {"1x1 replacement", "virtual3.bmp", [](auto p) { cv::imwrite(p.string(), cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(200))); }, ""},
        {"7680x4320 replacement", "virtual1.bmp",
         [](auto p) { cv::imwrite(p.string(), cv::Mat(4320, 7680, CV_8UC3, cv::Scalar(1, 2, 3))); }, ""},
        // The paint's positions, like OpenCV's, are 16-bit whole pixels.
        {"32767x2 replacement", "virtual3.bmp",
         [](auto p) { cv::imwrite(p.string(), cv::Mat(2, 32767, CV_8UC3, cv::Scalar(1, 2, 3))); },
         "is 32767 x 2 pixels; at most 32766 per side can be painted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkerSet set = LoadWith(c);
        // 0 when the file should be usable, so that no slot counts as lost below. For the empty
        // pat2.png it is 2: slot 2 must have no pattern and not be matched, yet its replacement
        // still loads and paints.
        const int bad = c.reason.empty() ? 0 : SlotOf(c.file);
        if (c.reason.empty()) {
            EXPECT_TRUE(set.problems.empty()) << DescribeLoadProblems(set);
        } else if (set.problems.size() != 1) {
            // Not a fatal assertion: problems[0] is read only in the branch with exactly one
            // entry, and the slots are still checked after a failure.
            ADD_FAILURE() << "expected one problem, got:\n" << DescribeLoadProblems(set);
        } else {
            EXPECT_EQ(fs::path(set.problems[0].file), dir_ / c.file);
            EXPECT_NE(set.problems[0].reason.find(c.reason), std::string::npos) << set.problems[0].reason;
            EXPECT_EQ(DescribeLoadProblems(set), set.problems[0].file + ": " + set.problems[0].reason + "\n");
        }
        for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
            const MarkerSlot& s = set.slots[slot - 1];
            const bool patternLost = slot == bad && IsPatternFile(c.file);
            const bool replacementLost = slot == bad && !IsPatternFile(c.file);
            EXPECT_EQ(s.pattern.empty(), patternLost) << "slot " << slot;
            if (!s.pattern.empty()) {
                EXPECT_EQ(s.pattern.type(), CV_8UC1);
            }
            // Compares two truths: a kept pattern must find its own slot, a lost one must not be
            // found, and losing one must not disturb the others.
            EXPECT_EQ(MatchPattern(SlotPattern(slot), kMatchLimit) == slot, !patternLost) << "slot " << slot;
            EXPECT_EQ(s.replacement.empty(), replacementLost) << "slot " << slot;
            if (!s.replacement.empty()) {
                EXPECT_EQ(s.replacement.type(), CV_8UC3);
            }
            EXPECT_EQ(Paints(slot), !replacementLost) << "slot " << slot;
        }
    }
}

TEST_F(BadMarkerFiles, DeeperSamplesAreScaledToEightBits)
{
    const MarkerSet set =
        LoadWith({"16-bit replacement", "virtual1.bmp", [](auto p) { WriteAs(".png", p, Deeper(SlotReplacement(1))); }, ""});
    // A sample of 200 is stored as 51400. Dividing by 257 gives 200 again and by 256 about 200.8,
    // both within the allowed 1, while clipping to 255 would be far off.
    EXPECT_LE(cv::norm(set.slots[0].replacement, SlotReplacement(1), cv::NORM_INF), 1.0);
}

TEST_F(BadMarkerFiles, PatternOnATransparentBackgroundIsTakenAsOnWhitePaper)
{
    // The glyph drawn opaque; everywhere else see-through, its colour left
    // at whatever the editor stored (black here, the worst case).
    const cv::Mat pattern = SlotPattern(2);
    cv::Mat drawn(pattern.size(), CV_8UC4, cv::Scalar(0, 0, 0, 0));
    // Alpha is all that tells glyph from background here, since every colour sample is 0; ignoring
    // it would give an all-black pattern.
    drawn.setTo(cv::Scalar(0, 0, 0, 255), pattern < 128);
    const MarkerSet set = LoadWith({"see-through background", "pat2.png",
                                    [&](auto p) { cv::imwrite(p.string(), drawn); }, ""});
    EXPECT_TRUE(set.problems.empty()) << DescribeLoadProblems(set);
    // Fatal, since notes[0] is read next. The set is usable and problems stays empty, but
    // DescribeLoadProblems lists the note in the same form.
    ASSERT_EQ(set.notes.size(), 1u);
    EXPECT_NE(set.notes[0].reason.find("transparent"), std::string::npos);
    EXPECT_EQ(DescribeLoadProblems(set), set.notes[0].file + ": " + set.notes[0].reason + "\n");
    EXPECT_EQ(cv::norm(set.slots[1].pattern, pattern, cv::NORM_INF), 0.0);
    EXPECT_EQ(MatchPattern(pattern, kMatchLimit), 2);
}
