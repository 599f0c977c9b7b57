#include "batch_args.h"

#include "media_paths.h"

namespace ostrevim {
namespace {

// The option's value: after '=' in the same word, or the next word.
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               const std::string& inlineValue, bool hasInline, std::string& value, std::string& error)
{
    if (hasInline) {
        value = inlineValue;
    } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
    } else {
        error = name + " needs a value";
        return false;
    }
    if (value.empty()) {
        error = name + " needs a non-empty value";
        return false;
    }
    return true;
}

std::string CheckOutputPath(const std::string& output, const std::string& input)
{
    const MediaKind kind = KindOfPath(output);
    if (kind == MediaKind::Sequence) {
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
    if (VideoCodecFor(LowerExtension(output)).empty())
        return "--output: unknown kind of file '" + output + "' (use .avi, .mp4, .mkv, an image or a pattern)";
    return {};
}

std::string CheckCombination(const BatchArgs& a)
{
    switch (a.mode) {
    case BatchMode::Help:
        return {};
    case BatchMode::PrintSheet:
        if (!a.input.empty() || !a.output.empty() || !a.detections.empty() || !a.patternsDir.empty())
            return "--print-sheet takes only --markers";
        return {};
    case BatchMode::ExtractPatterns:
        if (a.input.empty())
            return "--extract-patterns needs an INPUT";
        if (!a.output.empty() || !a.detections.empty())
            return "--extract-patterns takes only --markers and INPUT";
        return {};
    case BatchMode::Run:
        if (a.input.empty())
            return "no INPUT given";
        if (!a.output.empty()) {
            const std::string problem = CheckOutputPath(a.output, a.input);
            if (!problem.empty())
                return problem;
        }
        if (!a.output.empty() && a.detections != "-" && !a.detections.empty() && SameFile(a.output, a.detections))
            return "--output and --detections name the same file";
        return {};
    }
    return {};
}

}  // namespace

ParsedArgs ParseBatchArgs(const std::vector<std::string>& arguments)
{
    ParsedArgs parsed;
    BatchArgs& a = parsed.args;
    std::string& error = parsed.error;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size() && error.empty(); ++i) {
        const std::string& word = arguments[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            if (!a.input.empty()) {
                error = "more than one INPUT given";
                break;
            }
            a.input = word;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const bool hasInline = equals != std::string::npos;
        const std::string inlineValue = hasInline ? word.substr(equals + 1) : std::string();
        if (name == "--markers") {
            TakeValue(arguments, i, name, inlineValue, hasInline, a.markersDir, error);
        } else if (name == "--output") {
            TakeValue(arguments, i, name, inlineValue, hasInline, a.output, error);
        } else if (name == "--detections") {
            TakeValue(arguments, i, name, inlineValue, hasInline, a.detections, error);
        } else if (name == "--extract-patterns") {
            if (TakeValue(arguments, i, name, inlineValue, hasInline, a.patternsDir, error))
                a.mode = BatchMode::ExtractPatterns;
        } else if (name == "--print-sheet") {
            if (TakeValue(arguments, i, name, inlineValue, hasInline, a.sheetPath, error))
                a.mode = BatchMode::PrintSheet;
        } else if ((name == "--quiet" || name == "-q") && !hasInline) {
            a.quiet = true;
        } else if ((name == "--help" || name == "-h") && !hasInline) {
            a.mode = BatchMode::Help;
            return parsed;
        } else {
            error = "unknown option '" + word + "'";
        }
    }
    if (error.empty() && !a.patternsDir.empty() && !a.sheetPath.empty())
        error = "--extract-patterns and --print-sheet cannot be combined";
    if (error.empty())
        error = CheckCombination(a);
    return parsed;
}

std::string BatchUsage()
{
    return "usage: ostrevim-batch [--markers DIR] [--output PATH] [--detections PATH] [--quiet] INPUT\n"
           "       ostrevim-batch --extract-patterns DIR [--markers DIR] INPUT\n"
           "       ostrevim-batch --print-sheet PATH [--markers DIR]\n"
           "\n"
           "INPUT is a video file, an image (.png, .jpg, .jpeg, .bmp) or an image-sequence\n"
           "pattern such as frames/%04d.png (taken at 30 frames per second).\n"
           "  --markers DIR       folder of the six marker files (default: working directory)\n"
           "  --output PATH       result frames: .avi (Motion-JPEG), .mp4 (H.264), .mkv\n"
           "                      (lossless FFV1), an image for an image INPUT, or a pattern\n"
           "  --detections PATH   squares and matches as JSON Lines, one per frame ('-': stdout)\n"
           "  --quiet             no progress bar\n"
           "  --extract-patterns DIR  write the 200x200 patch of every square of the first\n"
           "                      frame as DIR/square_N.png, with DIR/contact_sheet.png\n"
           "  --print-sheet PATH  an A4 page (.png or .pdf) with the three markers to print\n";
}

}  // namespace ostrevim
