/*
 * Tests how command-line words become settings for the batch tool, and how file names decide the
 * kind of media and the encoder. ParseBatchArgs returns the parsed values together with an error
 * text, which is empty when the words are usable, so the tests check one or the other. The
 * sequence tests go in two steps, parsing a name such as frames/%04d.png first and then forming
 * the path of a given frame from it.
 */
#include "batch_args.h"
#include "media_paths.h"
#include "video_format.h"

#include <gtest/gtest.h>

using namespace ostrevim;

namespace {

// message is a part of the expected error, not all of it, so the wording around it may change.
struct BadArgs {
    std::vector<std::string> arguments;
    const char* message;
};

}  // namespace

TEST(BatchArgs, ReadsEveryOptionInBothSpellings)
{
    // Values come as the next word or after an equals sign. The lone - is taken as the value of
    // --detections, not as an option.
    const ParsedArgs p = ParseBatchArgs(
        {"--markers", "m", "--output=out.avi", "--detections", "-", "--quiet", "--adaptive", "--steady", "in.avi"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.args.mode, BatchMode::Run);
    EXPECT_EQ(p.args.markersDir, "m");
    EXPECT_EQ(p.args.output, "out.avi");
    EXPECT_EQ(p.args.detections, "-");
    EXPECT_TRUE(p.args.quiet);
    EXPECT_TRUE(p.args.adaptive);
    EXPECT_TRUE(p.args.steady);
    EXPECT_EQ(p.args.input, "in.avi");
    // -1 stands for not given, for the frame and the quality alike; 0 is then free to be a real
    // value.
    EXPECT_EQ(p.args.frame, -1);
    EXPECT_EQ(p.args.quality, -1);
    EXPECT_EQ(ParseBatchArgs({"--output", "o.mp4", "--quality", "18", "in.avi"}).args.quality, 18);
    // The quality is accepted although the extension is in capitals, so .AVI must be recognised as
    // .avi.
    EXPECT_EQ(ParseBatchArgs({"--output", "o.AVI", "--quality=2", "in.avi"}).args.quality, 2);
    EXPECT_FALSE(ParseBatchArgs({"in.avi"}).args.adaptive);
    EXPECT_FALSE(ParseBatchArgs({"in.avi"}).args.steady);

    // After -- every word is an input, so a name that begins with a dash can be given.
    const ParsedArgs dashed = ParseBatchArgs({"--", "-odd name.avi"});
    ASSERT_EQ(dashed.error, "");
    EXPECT_EQ(dashed.args.input, "-odd name.avi");

    EXPECT_EQ(ParseBatchArgs({"--print-sheet", "sheet.pdf"}).args.mode, BatchMode::PrintSheet);
    const ParsedArgs extract = ParseBatchArgs({"--extract-patterns", "d", "--frame=12", "f.avi"});
    ASSERT_EQ(extract.error, "");
    EXPECT_EQ(extract.args.mode, BatchMode::ExtractPatterns);
    EXPECT_EQ(extract.args.frame, 12);
    // --help wins even beside an unknown option.
    EXPECT_EQ(ParseBatchArgs({"--help", "--bogus"}).args.mode, BatchMode::Help);
    EXPECT_EQ(ParseBatchArgs({"--version"}).args.mode, BatchMode::Version);
}

TEST(BatchArgs, RejectsUnusableCombinationsWithAReason)
{
    const std::vector<BadArgs> cases = {
        {{}, "no INPUT given"},
        {{"a.avi", "b.avi"}, "more than one INPUT"},
        {{"--bogus", "a.avi"}, "unknown option '--bogus'"},
        {{"a.avi", "--output"}, "--output: 1 required TEXT missing"},
        {{"--output=", "a.avi"}, "--output needs a non-empty value"},
        {{"--markers", "", "a.avi"}, "--markers: needs a non-empty value"},
        {{"-x", "a.avi"}, "unknown option '-x'"},
        {{"--", "a.avi", "-b.avi"}, "more than one INPUT"},
        {{"--output", "out.xyz", "a.avi"}, "unknown kind of file"},
        {{"--output", "out.png", "a.avi"}, "a single image needs a single-image INPUT"},
        {{"--output", "out/%s.png", "a.avi"}, "no valid image-sequence pattern"},
        {{"--output", "out/%04d.avi", "a.avi"}, "must end in .png"},
        {{"--output", "r.avi", "--detections", "./r.avi", "a.avi"}, "name the same file"},
        {{"--print-sheet", "s.png", "a.avi"}, "--print-sheet takes only --markers"},
        {{"--print-sheet", "s.png", "--steady"}, "--print-sheet takes only --markers"},
        {{"--print-sheet", "s.jpg"}, "written as .png or .pdf"},
        {{"--frame", "3", "a.avi"}, "--frame goes with --extract-patterns"},
        {{"--extract-patterns", "d"}, "--extract-patterns needs an INPUT"},
        {{"--extract-patterns", "d", "--output", "o.avi", "a.avi"}, "takes only --markers, --frame, --adaptive and INPUT"},
        {{"--extract-patterns", "d", "--steady", "a.avi"}, "takes only --markers, --frame, --adaptive and INPUT"},
        {{"--extract-patterns", "d", "--frame", "-1", "a.avi"}, "'-1' is no frame number"},
        {{"--extract-patterns", "d", "--frame", "2x", "a.avi"}, "'2x' is no frame number"},
        {{"--extract-patterns", "d", "--print-sheet", "s.png", "a.avi"}, "cannot be combined"},
        {{"--quality", "23", "a.avi"}, "--quality goes with --output to an .mp4 or .avi video"},
        {{"--output", "o/%04d.png", "--quality", "23", "a.avi"}, "--quality goes with --output to an .mp4"},
        {{"--output", "o.mkv", "--quality", "0", "a.avi"}, "--quality: FFV1 is lossless and takes no quality"},
        {{"--output", "o.mp4", "--quality", "52", "a.avi"}, "--quality: H.264's CRF runs from 0 (best) to 51"},
        {{"--output", "o.avi", "--quality", "1", "a.avi"}, "Motion-JPEG's quantiser runs from 2 (best) to 31"},
        {{"--output", "o.mp4", "--quality", "-3", "a.avi"}, "'-3' is no quality"},
        {{"--output", "o.mp4", "--quality", "high", "a.avi"}, "'high' is no quality"},
        {{"--extract-patterns", "d", "--quality", "3", "a.avi"}, "takes only --markers, --frame"},
    };
    for (const BadArgs& c : cases) {
        const ParsedArgs p = ParseBatchArgs(c.arguments);
        // An accepted command line fails here too: its error is empty, and no message is found in
        // an empty text.
        EXPECT_NE(p.error.find(c.message), std::string::npos) << "got '" << p.error << "' for case " << c.message;
    }
}

TEST(SequencePatterns, AcceptOnlyOneIntegerConversion)
{
    // Refused are other conversions, two of them, none at all (%% is a literal percent sign),
    // positions, flags, a width of 100 and a width with no conversion letter.
    for (const char* bad : {"f/%s.png", "f/%n.png", "f/%d%d.png", "f/%%d.png", "f/%1$d.png", "f/%-4d.png",
                            "f/%x.png", "f/%100d.png", "f/%4.png"})
        EXPECT_FALSE(ParseSequencePattern(bad)) << bad;

    const auto padded = ParseSequencePattern("frames/%04d.png");
    ASSERT_TRUE(padded);
    EXPECT_EQ(SequenceFramePath(*padded, 7), "frames/0007.png");
    // The width is a minimum, as in printf: 7 is padded to 0007, while 123456 keeps all its
    // digits.
    EXPECT_EQ(SequenceFramePath(*padded, 123456), "frames/123456.png");
    const auto plain = ParseSequencePattern("f%d.bmp");
    ASSERT_TRUE(plain);
    EXPECT_EQ(SequenceFramePath(*plain, 12), "f12.bmp");
}

TEST(MediaPaths, KindAndCodecFollowTheName)
{
    EXPECT_EQ(KindOfPath("a/b.PNG"), MediaKind::Image);
    EXPECT_EQ(KindOfPath("a/b.jpeg"), MediaKind::Image);
    // The conversion decides before the extension: the same .png without it is a single image.
    EXPECT_EQ(KindOfPath("a/%03d.png"), MediaKind::Sequence);
    EXPECT_EQ(KindOfPath("a/b.avi"), MediaKind::Video);
    EXPECT_STREQ(VideoFormatFor(".avi")->encoder, "mjpeg");
    EXPECT_STREQ(VideoFormatFor(".mp4")->encoder, "libx264");
    EXPECT_STREQ(VideoFormatFor(".mkv")->encoder, "ffv1");
    // An unknown extension gives an empty result, which a caller must test before reading the
    // encoder.
    EXPECT_FALSE(VideoFormatFor(".webm"));
}
