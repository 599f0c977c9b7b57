/*
 * Runs the batch tool on drawn scenes and compares its pictures, video and detection lines with
 * what the same pipeline gives when called directly on the same frames. The fixture writes a small
 * marker set of its own. Each test then draws or encodes its input, runs the tool, reads the
 * outputs back and recomputes them with ComposeFrame. The marker set and the settings are global,
 * so the test's markers must be loaded before the recomputation, and both are put back afterwards.
 * Exact comparison works only because the pictures and the compared video pass through lossless
 * formats.
 */
#include "batch_test_support.h"
#include "detections_json.h"
#include "frame_source.h"
#include "frame_driver.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "run_settings.h"
#include "square_rotation.h"
#include "steady/refine_corners.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

// Three chiral glyphs, far apart from one another in every quarter turn.
cv::Mat Glyph(int slot)
{
    cv::Mat g(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255));
    // The blocks reach as far as pixel 180, so a kPatternSize below that would clip them and
    // change the shapes.
    const std::array<std::array<cv::Rect, 2>, 3> blocks = {{
        {cv::Rect(30, 30, 40, 140), cv::Rect(100, 30, 70, 60)},
        {cv::Rect(30, 130, 140, 40), cv::Rect(120, 30, 50, 70)},
        {cv::Rect(80, 20, 40, 160), cv::Rect(20, 120, 50, 50)},
    }};
    // Slots count from 1 and the array from 0; any slot outside 1 to 3 would read past the blocks.
    for (const cv::Rect& r : blocks[slot - 1])
        cv::rectangle(g, r, cv::Scalar(0), cv::FILLED);
    return g;
}

cv::Mat Replacement(int slot)
{
    // Each slot gets its own colour, slot 1 (40, 150, 90) and slot 3 (120, 50, 90), so a
    // replacement pasted for the wrong slot changes the picture.
    cv::Mat r(90, 120, CV_8UC3, cv::Scalar(40 * slot, 200 - 50 * slot, 90));
    cv::rectangle(r, cv::Rect(0, 0, 60, 45), cv::Scalar(255, 255, 255), cv::FILLED);  // shows the turn
    return r;
}

// Frame i: the three glyph fields on a grey table, each shifted, scaled and
// turned a little differently, so every frame gives its own squares. With
// coverSlot2, a bar of the table's colour runs from the middle of slot 2's
// field out over its edge, so that field is no square.
cv::Mat SceneFrame(int i, bool coverSlot2 = false)
{
    cv::Mat frame(240, 480, CV_8UC3, cv::Scalar(70, 80, 90));
    for (int slot = 1; slot <= 3; ++slot) {
        // Slot 3 in frame 5 is centred at (80 + 300 + 15, 110 + 20) = (395, 130). Slot 1 drifts
        // upwards, slot 3 downwards, and slot 2 stays at height 110.
        const cv::Point2f centre(80.0f + 150.0f * (slot - 1) + 3.0f * i, 110.0f + 4.0f * i * (slot - 2));
        const float half = 45.0f + 2.0f * slot;
        const float angle = static_cast<float>(0.15 * i + 1.6 * slot);
        std::array<cv::Point2f, 4> quad;
        for (int k = 0; k < 4; ++k) {
            // Corners in the pairing order TL, BL, BR, TR of the glyph.
            const float a = angle + static_cast<float>(CV_PI / 2) * static_cast<float>(k) + static_cast<float>(CV_PI * 1.25);
            // half times the root of 2 is the distance from centre to corner, so a side is 2 *
            // half long. The sine is negated because y runs downwards: the corners then go round
            // anticlockwise on screen, as pairing order does, and the glyph is not mirrored. With
            // angle 0 and k = 0, a is 225 degrees and the glyph's top left lands at (-half,
            // +half), the lower left of the field.
            quad[k] = centre + half * std::sqrt(2.0f) * cv::Point2f(std::cos(a), -std::sin(a));
        }
        const cv::Mat h = PerspectiveFloat(RectangleCorners(kPatternSize, kPatternSize), quad);
        cv::Mat glyph;
        // The glyph must have the frame's type: warpPerspective would otherwise allocate a new
        // destination and lose the table and the glyphs already drawn.
        cv::cvtColor(Glyph(slot), glyph, cv::COLOR_GRAY2BGR);
        // The transparent border leaves pixels outside this glyph alone, so the three fields add
        // up in one frame.
        cv::warpPerspective(glyph, frame, h, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        // Slot 2's corners lie 49 * 1.414, about 69 pixels, from its centre, so a bar 90 long
        // crosses the edge at any angle, and it ends at height 200, still inside the frame.
        if (slot == 2 && coverSlot2)
            cv::line(frame, centre, centre + cv::Point2f(0.0f, 90.0f), cv::Scalar(70, 80, 90), 12);
    }
    return frame;
}

// matches, corners and painted run in parallel, one entry of each per match. squares is flat, four
// points to a square.
struct Detection {
    SquareList squares;
    std::vector<SquareMatch> matches;
    std::vector<QuadCorners> corners;  // of each match, back in pairing order
    std::vector<bool> painted;         // each match's "painted", true where not given
};

// "corners" run top left, top right, bottom right, bottom left of the
// replacement: pairing order's corners 0, 3, 2 and 1.
QuadCorners ReadCorners(const nlohmann::json& corners)
{
    EXPECT_EQ(corners.size(), 4u);
    QuadCorners q;
    const int order[4] = {0, 3, 2, 1};
    // The second bound keeps a list that is too short from being read past its end; the size check
    // above has already failed the test by then.
    for (size_t k = 0; k < 4 && k < corners.size(); ++k)
        q[order[k]] = cv::Point2f(corners[k].at(0).get<float>(), corners[k].at(1).get<float>());
    return q;
}

// Reads one line of the detections format back, checking its shape.
Detection ParseDetection(const std::string& line, long frame)
{
    Detection d;
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_EQ(json.at("frame").get<long>(), frame);
    for (const auto& square : json.at("squares")) {
        EXPECT_EQ(square.size(), 4u) << line;
        for (const auto& corner : square)
            d.squares.emplace_back(corner.at(0).get<int>(), corner.at(1).get<int>());
    }
    for (const auto& m : json.at("matches")) {
        // This has to come before the fields are read: a tracked entry has no "square", and at()
        // would throw.
        if (m.value("tracked", false))
            continue;  // held by the steady mode; no match
        d.matches.push_back({m.at("square").get<int>(), m.at("rotation").get<int>(), m.at("slot").get<int>(),
                             m.at("distance").get<double>()});
        d.corners.push_back(ReadCorners(m.at("corners")));
        d.painted.push_back(m.value("painted", true));
    }
    return d;
}

// A file that cannot be opened gives no lines, so callers check the count before they index.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class BatchOutput : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The tests load their own markers into the global set; without this copy, later tests in
        // the same process would meet them.
        saved_ = Markers();
        fs::create_directories(dir_ / "markers");
        for (int slot = 1; slot <= 3; ++slot) {
            cv::imwrite(Path("markers/") + kPatternFiles[slot - 1], Glyph(slot));
            cv::imwrite(Path("markers/") + kReplacementFiles[slot - 1], Replacement(slot));
        }
    }
    void TearDown() override
    {
        TempFolderTest::TearDown();
        Markers() = saved_;
    }


    // Every output frame equals what the pipeline composes for that input
    // frame, and its detections line lists exactly that frame's squares and
    // the matches whose paint makes up the result.
    void ExpectFramesAndDetectionsMatchThePipeline(const std::vector<cv::Mat>& inputs,
                                                   const std::vector<cv::Mat>& outputs)
    {
        const std::vector<std::string> lines = Lines(Path("det.jsonl"));
        // The loop below indexes all three lists by frame. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(outputs.size(), inputs.size());
        ASSERT_EQ(lines.size(), inputs.size());
        LoadMarkerSet(Path("markers"));
        long matched = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const FrameOutcome expected = ComposeFrame(inputs[i]);
            // The infinity norm is the largest difference in any channel of any pixel, so 0 means
            // identical pictures.
            EXPECT_EQ(cv::norm(outputs[i], expected.result, cv::NORM_INF), 0.0) << "frame " << i;

            const Detection d = ParseDetection(lines[i], static_cast<long>(i));
            EXPECT_EQ(d.squares, expected.squares) << "frame " << i;
            // Repainting a copy of the upright frame from the parsed line alone shows that the
            // listed matches account for all the paint: one missing, extra or wrongly turned would
            // leave a difference.
            cv::Mat painted = expected.upright.clone();
            for (size_t k = 0; k < d.matches.size(); ++k) {
                const SquareMatch& m = d.matches[k];
                // A negative index becomes a huge number in the cast and fails here too, before
                // SquareAt uses it.
                ASSERT_LT(static_cast<size_t>(m.square), d.squares.size() / 4);
                EXPECT_LT(m.distance, kMatchLimit);
                EXPECT_TRUE(d.painted[k]);
                EXPECT_EQ(d.corners[k], RotatedCorners(SquareAt(d.squares, m.square), m.rotation));
                PasteReplacement(m.slot, painted, SquareAt(d.squares, m.square), m.rotation);
            }
            EXPECT_EQ(cv::norm(painted, expected.result, cv::NORM_INF), 0.0) << "frame " << i;
            // Distances read back bit for bit.
            ASSERT_EQ(d.matches.size(), expected.matches.size()) << "frame " << i;
            for (size_t k = 0; k < d.matches.size(); ++k)
                EXPECT_EQ(d.matches[k].distance, expected.matches[k].distance) << "frame " << i;
            matched += static_cast<long>(d.matches.size());
        }
        // Three glyphs per frame: six frames need at least 18 matches in all.
        EXPECT_GE(matched, 3 * static_cast<long>(inputs.size()));  // the scene is not vacuous
    }


private:
    MarkerSet saved_;
};

}  // namespace

TEST_F(BatchOutput, ImageSequenceGivesThePipelinesFramesAndDetections)
{
    std::vector<cv::Mat> inputs;
    fs::create_directories(Path("in"));
    for (int i = 0; i < 6; ++i) {
        inputs.push_back(SceneFrame(i));
        // Inputs are numbered from 1, while the outputs and the "frame" fields are expected to
        // count from 0.
        cv::imwrite(Path("in/" + std::to_string(i + 1) + ".png"), inputs.back());
    }
    ASSERT_EQ(RunCaptured({"--markers", Path("markers"), "--output", Path("out_%03d.png"), "--detections", Path("det.jsonl"),
                   Path("in/%d.png")}),
              0)
        << err_;
    std::vector<cv::Mat> outputs;
    for (const auto& name : {"000", "001", "002", "003", "004", "005"})
        outputs.push_back(cv::imread(Path(std::string("out_") + name + ".png"), cv::IMREAD_COLOR));
    ExpectFramesAndDetectionsMatchThePipeline(inputs, outputs);
    // Six inputs end at out_005.png; a seventh picture would mean a frame written twice or made
    // up.
    EXPECT_FALSE(fs::exists(Path("out_006.png")));
}

TEST_F(BatchOutput, VideoKeepsSizeAndRateAndLosslessOutputIsExact)
{
    {
        // The inner scope destroys the writer, which finishes the file before the tool opens it.
        cv::VideoWriter writer(Path("in.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(480, 240));
        for (int i = 0; i < 5; ++i)
            writer.write(SceneFrame(i));
    }
    ASSERT_EQ(RunCaptured({"--markers", Path("markers"), "--output", Path("out.mkv"), "--detections", Path("det.jsonl"),
                   Path("in.avi")}),
              0)
        << err_;
    EXPECT_NE(err_.find("5 frames; matches:"), std::string::npos) << err_;

    std::vector<cv::Mat> inputs, outputs;
    // The inputs are decoded from the file, not drawn again: MJPEG is lossy, and the tool saw the
    // decoded frames.
    cv::VideoCapture in(Path("in.avi")), out(Path("out.mkv"));
    EXPECT_DOUBLE_EQ(out.get(cv::CAP_PROP_FPS), 25.0);
    for (cv::Mat frame; in.read(frame);)
        inputs.push_back(frame.clone());
    for (cv::Mat frame; out.read(frame);) {
        EXPECT_EQ(frame.size(), cv::Size(480, 240));
        outputs.push_back(frame.clone());
    }
    ExpectFramesAndDetectionsMatchThePipeline(inputs, outputs);
}

TEST_F(BatchOutput, SingleImageGivesOneImageAndOneLine)
{
    cv::imwrite(Path("in.png"), SceneFrame(2));
    ASSERT_EQ(RunCaptured({"--markers", Path("markers"), "--output", Path("out.png"), "--detections", Path("det.jsonl"),
                   Path("in.png")}),
              0)
        << err_;
    // The scene can simply be drawn again, since SceneFrame depends on its arguments alone and PNG
    // keeps every pixel.
    ExpectFramesAndDetectionsMatchThePipeline({SceneFrame(2)}, {cv::imread(Path("out.png"), cv::IMREAD_COLOR)});
}

TEST_F(BatchOutput, SteadyModeGivesRefinedCornersAndListsMarkersItHolds)
{
    fs::create_directories(Path("in"));
    std::vector<cv::Mat> inputs;
    for (int i = 0; i < 8; ++i) {
        inputs.push_back(SceneFrame(i, i == 4 || i == 5));  // the matcher misses slot 2 there
        cv::imwrite(Path("in/" + std::to_string(i) + ".png"), inputs.back());
    }
    ASSERT_EQ(RunCaptured({"--markers", Path("markers"), "--steady", "--detections", Path("det.jsonl"),
                           Path("in/%d.png")}),
              0)
        << err_;
    const std::vector<std::string> lines = Lines(Path("det.jsonl"));
    ASSERT_EQ(lines.size(), inputs.size());
    LoadMarkerSet(Path("markers"));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // Composed without a tracker, this is the reference for squares and matches, which the
        // steady mode must leave as they are.
        const FrameOutcome plain = ComposeFrame(inputs[i]);
        const Detection d = ParseDetection(lines[i], static_cast<long>(i));
        EXPECT_EQ(d.squares, plain.squares);
        ASSERT_EQ(d.matches.size(), plain.matches.size()) << "the same squares match";
        for (size_t k = 0; k < d.matches.size(); ++k) {
            EXPECT_EQ(d.matches[k].square, plain.matches[k].square);
            EXPECT_TRUE(d.painted[k]);
            // Near the square's own corners, yet not on them: moved to the edges.
            const QuadCorners whole = RotatedCorners(SquareAt(d.squares, d.matches[k].square), d.matches[k].rotation);
            double most = 0.0;
            for (size_t c = 0; c < 4; ++c)
                most = std::max(most, static_cast<double>(cv::norm(d.corners[k][c] - whole[c])));
            // The farthest moved of the four corners must stay within the limit, while the next
            // check wants at least one to have moved.
            EXPECT_LT(most, kRefineAgreement);
            EXPECT_NE(d.corners[k], whole);
        }
        std::vector<int> held;
        // The line is parsed a second time because ParseDetection leaves out the tracked entries
        // examined here.
        const nlohmann::json line = nlohmann::json::parse(lines[i]);
        for (const auto& m : line.at("matches")) {
            // Every painted marker says how much of it is left showing the frame.
            ASSERT_TRUE(m.contains("hidden")) << lines[i];
            EXPECT_GE(m.at("hidden").get<double>(), 0.0);
            EXPECT_LE(m.at("hidden").get<double>(), 1.0);
            if (!m.value("tracked", false))
                continue;
            EXPECT_FALSE(m.contains("square"));
            held.push_back(m.at("slot").get<int>());
            // Called only for its check that there are four corners.
            ReadCorners(m.at("corners"));
        }
        const bool covered = i == 4 || i == 5;
        // Slot 2 is held in frames 4 and 5 and nowhere else, so from frame 6 on it must be matched
        // again and no longer held.
        EXPECT_EQ(held, covered ? std::vector<int>{2} : std::vector<int>{});
        EXPECT_EQ(std::count_if(d.matches.begin(), d.matches.end(), [](const SquareMatch& m) { return m.slot == 2; }),
                  covered ? 0 : 1);
    }
}

// The tool finds the markers of several frames at once while it paints the
// one in hand: in every mode its pictures and lines are those of the
// pipeline run frame after frame with one tracker, held paints included.
TEST_F(BatchOutput, FramesWorkedOnSideBySideGiveThoseOfOneFrameAfterAnother)
{
    constexpr int kFrames = 14;  // several times the frames in flight
    fs::create_directories(Path("in"));
    std::vector<cv::Mat> inputs;
    for (int i = 0; i < kFrames; ++i) {
        // Scene 9 is the last in which slot 3 fits at any angle: its centre is at 407 and its
        // corners reach 72 further, to 479 of 480. Frame 10 therefore starts again from scene 0,
        // and frame 11 is scene 1 with slot 2 covered.
        inputs.push_back(SceneFrame(i % 10, i == 4 || i == 5 || i == 11));
        cv::imwrite(Path("in/" + std::to_string(i) + ".png"), inputs.back());
    }
    const auto yes = [] { return true; };
    const auto no = [] { return false; };
    const auto savedAdaptive = Settings().adaptive, savedSteady = Settings().steady;
    for (const bool adaptive : {false, true}) {
        for (const bool steady : {false, true}) {
            SCOPED_TRACE(std::string(adaptive ? "adaptive" : "fixed") + (steady ? ", steady" : ""));
            std::vector<std::string> arguments{"--markers", Path("markers"), "--output", Path("out_%02d.png"),
                                               "--detections", Path("det.jsonl"), Path("in/%d.png")};
            if (adaptive)
                arguments.insert(arguments.begin(), "--adaptive");
            if (steady)
                arguments.insert(arguments.begin(), "--steady");
            ASSERT_EQ(RunCaptured(arguments), 0) << err_;
            const std::vector<std::string> lines = Lines(Path("det.jsonl"));
            ASSERT_EQ(lines.size(), inputs.size());
            // With no picture written the results are not painted; the detections stay the same bytes.
            std::vector<std::string> unpainted = arguments;
            // Removes "--output" and its value, stopping just before "--detections".
            unpainted.erase(std::find(unpainted.begin(), unpainted.end(), "--output"),
                            std::find(unpainted.begin(), unpainted.end(), "--detections"));
            // This run overwrites det.jsonl, so the first run's lines were read before it; the
            // first run's pictures stay for the comparison below.
            ASSERT_EQ(RunCaptured(unpainted), 0) << err_;
            EXPECT_EQ(Lines(Path("det.jsonl")), lines);

            LoadMarkerSet(Path("markers"));
            // The plus turns each lambda into a plain function pointer, which gives both sides of
            // the choice one type.
            Settings().adaptive = adaptive ? +yes : +no;
            Settings().steady = steady ? +yes : +no;
            // A new tracker for each mode, so nothing held in one carries over to the next.
            SteadyTracker tracker = MakeSteadyTracker(kDefaultFrameRate);
            FrameOutcome expected;
            long held = 0;
            for (int i = 0; i < kFrames; ++i) {
                // The tracker carries state from frame to frame, so the frames must be given in
                // order and none left out.
                ComposeFrame(inputs[i], expected, &tracker);
                EXPECT_EQ(lines[i], DetectionsLine(i, expected.squares, expected.matches, expected.paints, steady))
                    << "frame " << i;
                char name[16];
                std::snprintf(name, sizeof name, "out_%02d.png", i);
                EXPECT_EQ(cv::norm(cv::imread(Path(name), cv::IMREAD_COLOR), expected.result, cv::NORM_INF), 0.0)
                    << "frame " << i;
                held += std::count_if(expected.paints.begin(), expected.paints.end(),
                                      [](const Paint& p) { return p.tracked; });
            }
            // Only EXPECT checks stand between setting and restoring: an ASSERT would return early
            // and leave the test's settings in place.
            Settings().adaptive = savedAdaptive;
            Settings().steady = savedSteady;
            if (steady) {
                // One held paint for each of the covered frames 4, 5 and 11.
                EXPECT_GE(held, 3) << "the covered frames are held";
            }
        }
    }
}
