/*
 * Turns the words of the command line into one settled set of options, or into a text naming the
 * first problem found. The words pass through three stages: the handling of "--" and of words
 * ending in "=", then CLI11, then the checks that weigh options against each other and against the
 * mode. Help and version leave before the last stage, so they are not held to its rules. The
 * checks rely on unset numbers staying at -1 and unset paths staying empty, and they report
 * success as an empty text.
 */
#include "batch_args.h"

#include "media_paths.h"
#include "video_format.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>

namespace ostrevim {
namespace {

// The kind of the path picks the rule; what is neither a pattern nor an image needs an ending that
// VideoFormatFor knows. Empty text means accepted.
std::string CheckOutputPath(const std::string& output, const std::string& input)
{
    const MediaKind kind = KindOfPath(output);
    if (kind == MediaKind::Sequence) {
        // Parsed before the ending is looked at, so a broken pattern gets its own message even
        // when the ending is wrong too.
        const auto pattern = ParseSequencePattern(output);
        if (!pattern)
            return "--output: '" + output + "' is no valid image-sequence pattern (use one %d, e.g. out/%04d.png)";
        if (!IsImageExtension(LowerExtension(output)))
            return "--output: an image-sequence pattern must end in .png, .jpg, .jpeg or .bmp";
        return {};
    }
    if (kind == MediaKind::Image) {
        if (KindOfPath(input) != MediaKind::Image)
            return "--output: a single image needs a single-image INPUT; use a pattern such as out/%04d.png";
        return {};
    }
    if (!VideoFormatFor(LowerExtension(output)))
        return "--output: unknown kind of file '" + output + "' (use .avi, .mp4, .mkv, an image or a pattern)";
    return {};
}

// Expects a quality to have been given. The number is judged on the scale of the output's format:
// by the usage text 40 lies within the range for .mp4 (0-51) but outside the one for .avi (2-31).
std::string CheckQuality(const BatchArgs& a)
{
    const auto format = a.output.empty() ? std::nullopt : VideoFormatFor(LowerExtension(a.output));
    if (!format || KindOfPath(a.output) != MediaKind::Video)
        return "--quality goes with --output to an .mp4 or .avi video";
    const std::string problem = QualityProblem(*format, a.quality);
    // An accepted number must go back as empty text; the prefix alone would count as an error.
    return problem.empty() ? problem : "--quality: " + problem;
}

// The mode must be settled before the call. The first broken rule returns, so the order of the
// tests decides which message the user sees.
std::string CheckCombination(const BatchArgs& a)
{
    switch (a.mode) {
    case BatchMode::Help:
    case BatchMode::Version:
        return {};
    case BatchMode::PrintSheet:
        if (!a.input.empty() || !a.output.empty() || !a.detections.empty() || !a.patternsDir.empty() ||
            a.frame >= 0 || a.adaptive || a.steady)
            return "--print-sheet takes only --markers";
        if (LowerExtension(a.sheetPath) != ".png" && LowerExtension(a.sheetPath) != ".pdf")
            return "--print-sheet: the page is written as .png or .pdf";
        return {};
    case BatchMode::ExtractPatterns:
        if (a.input.empty())
            return "--extract-patterns needs an INPUT";
        if (!a.output.empty() || !a.detections.empty() || a.steady || a.quality >= 0)
            return "--extract-patterns takes only --markers, --frame, --adaptive and INPUT";
        return {};
    case BatchMode::Run:
        if (a.input.empty())
            return "no INPUT given";
        // Since -1 stands for not given, --frame 0 is refused here just like --frame 7.
        if (a.frame >= 0)
            return "--frame goes with --extract-patterns";
        if (!a.output.empty()) {
            const std::string problem = CheckOutputPath(a.output, a.input);
            if (!problem.empty())
                return problem;
        }
        // "-" and an absent option name no file, so they are sorted out before SameFile compares
        // the paths. One file cannot hold both the pictures and the JSON Lines.
        if (!a.output.empty() && a.detections != "-" && !a.detections.empty() && SameFile(a.output, a.detections))
            return "--output and --detections name the same file";
        // Comes after the output check, so a bad output path is reported as such and not as a
        // misplaced --quality.
        if (a.quality >= 0)
            return CheckQuality(a);
        return {};
    }
    return {};
}

}  // namespace

// For --extract-patterns out --frame 3 a.avi, CLI11 fills patternsDir with out, frame with "3" and
// leading with a.avi; the steps after it set input to a.avi, frame to 3 and the mode to
// ExtractPatterns, which CheckCombination then accepts.
ParsedArgs ParseBatchArgs(const std::vector<std::string>& arguments)
{
    ParsedArgs parsed;
    BatchArgs& a = parsed.args;
    // Words after "--" are inputs, whatever they look like.
    const auto optionsEnd = std::find(arguments.begin(), arguments.end(), std::string("--"));
    // Stepping past the end is not allowed, so without a "--" the range is simply empty. For
    // --quiet -- -x.avi the list starts with -x.avi, and the parser gets --quiet alone.
    std::vector<std::string> inputs(optionsEnd == arguments.end() ? optionsEnd : optionsEnd + 1, arguments.end());
    for (auto word = arguments.begin(); word != optionsEnd; ++word) {
        // CLI11 would take the next word as the value of "--name=".
        if (word->size() > 3 && word->rfind("--", 0) == 0 && word->back() == '=') {
            parsed.error = word->substr(0, word->size() - 1) + " needs a non-empty value";
            return parsed;
        }
    }

    CLI::App app("", "ostrevim-batch");
    app.set_help_flag("-h,--help");
    // Stray words are collected and named below in the tool's own terms.
    app.allow_extras();
    const CLI::Validator nonEmpty(
        [](std::string& value) { return value.empty() ? std::string("needs a non-empty value") : std::string(); }, "",
        "non-empty");
    const CLI::Validator frameNumber(
        [](std::string& value) {
            // Nine digits fit a 32-bit long, so std::stol below cannot overflow: 999999999 passes,
            // 1000000000 does not. A sign is no digit, so the -1 for "not given" cannot be typed
            // in.
            const bool digits = !value.empty() && value.size() <= 9 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : "'" + value + "' is no frame number (0, 1, 2, ...)";
        },
        "", "frame number");
    const CLI::Validator qualityNumber(
        [](std::string& value) {
            // Checks the form only, up to 999; the range depends on the output's format and waits
            // for CheckQuality.
            const bool digits = !value.empty() && value.size() <= 3 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : "'" + value + "' is no quality (a whole number, lower is better)";
        },
        "", "quality");
    // A vector, so that surplus inputs are collected and refused below by count.
    std::vector<std::string> leading;
    app.add_option("INPUT", leading);
    app.add_option("--markers", a.markersDir)->check(nonEmpty);
    app.add_option("--output", a.output)->check(nonEmpty);
    app.add_option("--detections", a.detections)->check(nonEmpty);
    app.add_option("--extract-patterns", a.patternsDir)->check(nonEmpty);
    app.add_option("--print-sheet", a.sheetPath)->check(nonEmpty);
    // Kept as text so the validator sees what was typed, and empty still means the option was
    // absent.
    std::string frame;
    app.add_option("--frame", frame)->check(frameNumber);
    std::string quality;
    app.add_option("--quality", quality)->check(qualityNumber);
    app.add_flag("--adaptive", a.adaptive);
    app.add_flag("--steady", a.steady);
    app.add_flag("-q,--quiet", a.quiet);
    bool version = false;
    app.add_flag("--version", version);

    // CLI11 takes the words last first.
    std::vector<std::string> words(std::make_reverse_iterator(optionsEnd), arguments.rend());
    // In CLI11 CallForHelp is itself a ParseError, so its handler must stand first or --help would
    // come back as an error.
    try {
        // CLI11 reads from the back of the vector: --frame 3 a.avi has to arrive as a.avi, 3,
        // --frame.
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        a.mode = BatchMode::Help;
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.error = e.what();
        return parsed;
    }
    // Tested before the stray words, so --version answers even beside an unknown option.
    if (version) {
        a.mode = BatchMode::Version;
        return parsed;
    }
    for (const std::string& word : app.remaining()) {
        parsed.error = "unknown option '" + word + "'";
        return parsed;
    }
    // Inputs from both sides of "--" are counted together: a.avi -- b.avi makes two and is
    // refused.
    inputs.insert(inputs.begin(), leading.begin(), leading.end());
    if (inputs.size() > 1) {
        parsed.error = "more than one INPUT given";
        return parsed;
    }
    // No input is no error yet: a print sheet takes none, and CheckCombination asks for one where
    // it is needed.
    if (!inputs.empty())
        a.input = inputs.front();
    if (!frame.empty())
        a.frame = std::stol(frame);
    if (!quality.empty())
        a.quality = std::stoi(quality);
    // Must precede the choice of mode, which would otherwise take the patterns and silently drop
    // the sheet.
    if (!a.patternsDir.empty() && !a.sheetPath.empty()) {
        parsed.error = "--extract-patterns and --print-sheet cannot be combined";
        return parsed;
    }
    if (!a.patternsDir.empty())
        a.mode = BatchMode::ExtractPatterns;
    else if (!a.sheetPath.empty())
        a.mode = BatchMode::PrintSheet;
    parsed.error = CheckCombination(a);
    return parsed;
}

// Ranges, defaults and endings are written out by hand here, so a change to an option or its check
// must be repeated in this text.
std::string BatchUsage()
{
    return "usage: ostrevim-batch [--markers DIR] [--adaptive] [--steady] [--output PATH [--quality Q]]\n"
           "                      [--detections PATH] [--quiet] INPUT\n"
           "       ostrevim-batch --extract-patterns DIR [--frame N] [--markers DIR] [--adaptive] INPUT\n"
           "       ostrevim-batch --print-sheet PATH [--markers DIR]\n"
           "       ostrevim-batch --help | --version\n"
           "\n"
           "INPUT is a video file, an image (.png, .jpg, .jpeg, .bmp) or an image-sequence\n"
           "pattern such as frames/%04d.png (taken at 30 frames per second).\n"
           "  --markers DIR       marker folder, pat1.png .. patN.png and their pictures\n"
           "                      (default: the working directory if it holds any of the\n"
           "                      shipped six files, else the installed set, else\n"
           "                      the source tree's markers/ for the tool in its build folder)\n"
           "  --adaptive          binarise and match by the local light\n"
           "  --steady            steady paint: sub-pixel corners, one paint per marker,\n"
           "                      smoothed over time and held through short dropouts\n"
           "  --output PATH       result frames: .avi (Motion-JPEG), .mp4 (H.264), .mkv\n"
           "                      (lossless FFV1), an image for an image INPUT, or a pattern;\n"
           "                      missing folders are created\n"
           "  --quality Q         the video's quality, lower is better: .mp4 H.264's CRF\n"
           "                      (0-51, default 23), .avi Motion-JPEG's quantiser (2-31,\n"
           "                      default: FFmpeg's rate control)\n"
           "  --detections PATH   squares, matches and painted corners as JSON Lines, one per\n"
           "                      frame ('-': stdout)\n"
           "  -q, --quiet         no progress bar\n"
           "  --extract-patterns DIR  write the 200x200 patch of every square of one frame\n"
           "                      as DIR/square_N.png, with DIR/contact_sheet.png and\n"
           "                      DIR/squares.png\n"
           "  --frame N           the frame to extract from (0 = the first, the default)\n"
           "  --print-sheet PATH  A4 pages (.png at 300 dpi, or vector .pdf) with the\n"
           "                      markers to print, three a page\n"
           "  --version           the version\n";
}

std::string BatchVersion()
{
    return std::string("ostrevim-batch ") + OSTREVIM_VERSION + "\n" + OSTREVIM_LICENCE + "\n";
}

}  // namespace ostrevim
