/*
 * Turns the argument list into ProgramOptions in two stages. CLI11 parses first, writing through
 * references into the caller's options and running a check on each value that has a restricted
 * form. What needs more than one value's text follows: the camera size is converted and the marker
 * folder is looked up on disk. An empty result means go on; otherwise it is the exit status, and
 * options may by then be partly filled.
 */
#include "command_line.h"

#include "run_recording.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>
#include <regex>

namespace ostrevim {
namespace {

constexpr int kBadArguments = 2;
constexpr int kLargestCameraSide = 16384;
constexpr int kLargestCamera = 1023;

// "WxH", both sides from 1 to kLargestCameraSide.
std::optional<cv::Size> ParseSize(const std::string& text)
{
    // The leading 1-9 refuses zero and padded numbers, and the five-digit cap keeps std::stoi
    // within int. "99999x1" passes the form and falls at the limit below; "1280x720" gives 1280 by
    // 720.
    static const std::regex form(R"(([1-9][0-9]{0,4})[xX]([1-9][0-9]{0,4}))");
    std::smatch parts;
    if (!std::regex_match(text, parts, form))
        return std::nullopt;
    const cv::Size size(std::stoi(parts[1]), std::stoi(parts[2]));
    if (size.width > kLargestCameraSide || size.height > kLargestCameraSide)
        return std::nullopt;
    return size;
}

// "N" from 0 to kLargestCamera, digits only: a camera is its device number.
std::string CheckCameraNumber(const std::string& text)
{
    // At most four digits, so std::stoi cannot overflow. Leading zeros pass ("0007" is camera 7),
    // while "1024" fits the form but fails the limit and "-1" fails the form.
    static const std::regex form("[0-9]{1,4}");
    if (std::regex_match(text, form) && std::stoi(text) <= kLargestCamera)
        return {};
    // CLI11 takes a non-empty string from a check as the error text, and an empty one as
    // acceptance.
    return "expected a camera number from 0 to " + std::to_string(kLargestCamera) + " (N of /dev/videoN), not '" +
           text + "'";
}

// Qt's own command-line options, which the window is not given.
bool IsQtOption(const std::string& word)
{
    // The whole word has to match, with one or two dashes and an optional value after "=":
    // "-platform" and "--platform=offscreen" do, "--platforms" does not.
    static const std::regex qt("-{1,2}(platform|style|stylesheet|display|geometry|qwindowgeometry|qwindowtitle|"
                               "reverse|plugin|session|widgetcount|qmljsdebugger|platformpluginpath)(=.*)?");
    return std::regex_match(word, qt);
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, const char* const* argv, ProgramOptions& options, std::ostream& out,
                                    std::ostream& err)
{
    CLI::App app("Ostrevim: paints a picture over every square paper marker it recognises in a camera picture "
                 "or a video, in the marker's perspective.",
                 "ostrevim");
    app.set_version_flag("--version", std::string("ostrevim ") + OSTREVIM_VERSION + "\n" + OSTREVIM_LICENCE);
    app.add_option("--markers", options.markers,
                   "Marker folder: pat1.png .. patN.png and their pictures (default: the working directory when "
                   "it holds any of the shipped six files, "
                   "else the installed set, else the source tree's for a program in its build folder)")
        ->type_name("DIR");
    app.add_flag("--adaptive", options.adaptive, "Start with \"Umbral adaptativo\" ticked");
    app.add_flag("--realtime", options.realtime,
                 "Start with \"Velocidad real\" ticked: a video plays at its own frame rate");
    app.add_flag("--steady", options.steady,
                 "Start with \"Estabilizar\" ticked: sub-pixel corners, one paint per marker, smoothed over time "
                 "and held through short dropouts");
    app.add_option("--camera", options.camera.index, "Camera device index (default: any camera)")
        ->type_name("N")
        ->check(CLI::Validator(CheckCameraNumber, ""));
    // Bound by reference, so it has to outlive the parse. It stays empty when the option is not
    // given, which is how the code after the parse tells.
    std::string cameraSize;
    app.add_option("--camera-size", cameraSize, "Frame size to ask of the camera, for example 1280x720")
        ->type_name("WxH")
        ->check([](const std::string& text) {
            // Only tests the text; the parsed size is dropped here and made again after the parse.
            return ParseSize(text) ? std::string() : "expected WIDTHxHEIGHT, for example 1280x720";
        });
    app.add_flag("--print-status", options.printStatus, "Also print every status line on standard output");
    app.add_option("--record", options.record,
                   "Start with \"Grabar\" ticked: each run's result view is written to a video at the source's "
                   "frame rate, the first of FILE, FILE-2, FILE-3, ... that does not exist (.avi, .mp4 or .mkv)")
        ->type_name("FILE")
        ->check([](const std::string& path) {
            return RecordableName(path) ? std::string() : "expected a .avi, .mp4 or .mkv file";
        });

    try {
        // Success and ExtrasError both derive from ParseError, so their handlers stand before the
        // general one; behind it, --help would end with status 2.
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        app.exit(e, out, err);
        return 0;
    } catch (const CLI::ExtrasError&) {
        // Named in the order given (CLI11's own message turns them round).
        std::string words;
        bool qt = false;
        // One Qt option among the leftover words is enough to add the hint about environment
        // variables.
        for (const std::string& word : app.remaining()) {
            words += (words.empty() ? "" : " ") + word;
            qt = qt || IsQtOption(word);
        }
        err << "ostrevim: not expected: " << words << "\n";
        if (qt)
            err << "Qt's own options are not taken; its environment variables are (QT_QPA_PLATFORM=offscreen).\n";
        err << "Run with --help for the options.\n";
        return kBadArguments;
    } catch (const CLI::ParseError& e) {
        err << "ostrevim: " << e.what() << "\nRun with --help for the options.\n";
        return kBadArguments;
    }
    if (!cameraSize.empty())
        options.camera.size = *ParseSize(cameraSize);
    // Refused before any window opens: a mistyped folder would otherwise
    // start a window that matches nothing.
    std::error_code error;
    // The error_code overloads report a failed lookup as false instead of throwing, so a path that
    // cannot be examined is refused too. An empty --markers value skips the test, as if it had not
    // been given.
    if (!options.markers.empty() && !std::filesystem::is_directory(options.markers, error)) {
        err << "ostrevim: " << options.markers
            << (std::filesystem::exists(options.markers, error) ? ": is not a folder" : ": no such marker folder")
            << "\n";
        return kBadArguments;
    }
    return std::nullopt;
}

}  // namespace ostrevim
