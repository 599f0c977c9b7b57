// The capture run on its own, with the window's side played by the test.
#include "capture_run.h"
#include "frame_driver.h"
#include "qt_test_support.h"
#include "markers/marker_set.h"
#include "run_settings.h"
#include "status_line.h"
#include "test_video.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace ostrevim;

namespace {

// The source choice is a plain function without a place for a counter, so the count is kept here;
// init() sets it back to 0 before each test.
int sourceQueries = 0;
// 0 stands for the camera and 1 for a video file, for which the run then asks through
// chooseVideoFile.
int CameraSource() { ++sourceQueries; return 0; }
int VideoSource() { ++sourceQueries; return 1; }

// What one run did, seen from the window's side.
struct RunRecord {
    int framesProcessed = 0;
    int fileChoices = 0;
    int controlServices = 0;
    // Stays true when no frame came, so it says something only together with the frame count.
    bool allFramesColour = true;
    // Shows that FileIsOpen does see the file during a run, which gives weight to the checks that
    // it is closed afterwards.
    bool fileOpenWhileRunning = false;
    QStringList messages;
    int realTimeQueries = 0;
    std::vector<int> keyWaits;  // milliseconds asked, one per frame
    std::vector<std::chrono::steady_clock::time_point> frameStarts;
    // Empty until runEnded is called, so a run that never reports its end differs from every
    // reason for ending.
    std::optional<RunEnd> end;
    RunProgress finalProgress;
};

// The tests fill this by position, as in {path, {}, {}, true}, so the order of the fields matters.
// A function left as {} is empty, and Run skips it.
struct RunScript {
    std::optional<std::string> file;  // nothing: the choice is cancelled
    std::function<void(int frameNumber)> afterFrame;
    std::function<bool(int framesProcessed)> stopAfter;
    bool realTime = false;
};

// Plays the window: each hook notes its call in the record and answers from the script. RunCapture
// has gone through the whole run when it returns, so the record is complete by then.
RunRecord Run(const RunScript& script)
{
    RunRecord record;
    RunHooks hooks;
    hooks.chooseVideoFile = [&] {
        ++record.fileChoices;
        return script.file;
    };
    hooks.showMessage = [&](const std::string& text) { record.messages << QString::fromStdString(text); };
    hooks.serviceControls = [&] {
        ++record.controlServices;
        if (script.file && FileIsOpen(*script.file))
            record.fileOpenWhileRunning = true;
        // An empty stopAfter gives false, which lets the run go on.
        return script.stopAfter && script.stopAfter(record.framesProcessed);
    };
    hooks.processFrame = [&](const cv::Mat& frame) {
        // The time is taken before any work on the frame, so the gaps between entries show the
        // pace of the run.
        record.frameStarts.push_back(std::chrono::steady_clock::now());
        record.allFramesColour = record.allFramesColour && frame.type() == CV_8UC3;
        ProcessFrame(frame);
        // Counted before afterFrame is called, so the script sees 1 for the first frame.
        ++record.framesProcessed;
        if (script.afterFrame)
            script.afterFrame(record.framesProcessed);
    };
    hooks.realTime = [&] {
        ++record.realTimeQueries;
        return script.realTime;
    };
    // The real wait still takes place: it delivers the key presses that end a run and takes the
    // time that paces it.
    hooks.waitKey = [&](int ms) {
        record.keyWaits.push_back(ms);
        return cv::waitKey(ms);
    };
    hooks.runEnded = [&](const RunProgress& progress, RunEnd end) {
        record.finalProgress = progress;
        record.end = end;
    };
    RunCapture(hooks);
    return record;
}

void PressKeyInResultView()
{
    QWidget* view = ViewWindow(kResultView);
    // On failure QVERIFY leaves only this helper; the calling test is marked as failed but goes
    // on.
    QVERIFY(view);
    QTest::keyClick(view, Qt::Key_A);
}

}  // namespace

class CaptureRunTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

    std::string Video(const char* name, int frames)
    {
        const std::string path = PathOf(name);
        // QVERIFY cannot be used in a function that returns a value, so a video that cannot be
        // written ends the whole program.
        if (!WriteTestVideo(path, frames))
            qFatal("cannot write %s", path.c_str());
        return path;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a source choice changed
    // by one does not reach the next.
    void init()
    {
        ResetSettings();
        Settings().sourceChoice = VideoSource;
        sourceQueries = 0;
    }

    void videoRunsToItsEnd()
    {
        const std::string path = Video("twelve.avi", 12);
        const RunRecord run = Run({path, {}, {}});
        QCOMPARE(run.framesProcessed, 12);
        QVERIFY(run.allFramesColour);
        QVERIFY(run.messages.isEmpty());
        QCOMPARE(run.fileChoices, 1);
        QCOMPARE(sourceQueries, 1);  // asked once, at the start
        QVERIFY(run.fileOpenWhileRunning);
        QVERIFY(!FileIsOpen(path));
        QVERIFY(ViewWindow(kResultView));  // the result view is on initially
        QCOMPARE(run.end, std::optional<RunEnd>(RunEnd::SourceDry));
        QCOMPARE(run.finalProgress.framesProcessed, 12);
        // This is the length the file announces, whereas framesProcessed above is what was really
        // handled.
        QCOMPARE(run.finalProgress.frameCount, 12);
        QCOMPARE(run.finalProgress.frameSize, cv::Size(160, 120));
    }

    // The test videos run at 25 frames a second: a frame is due every 40 ms.
    void pacedRunWaitsForEachFrameUnpacedDoesNot()
    {
        const std::string path = Video("paced.avi", 10);
        const RunRecord unpaced = Run({path, {}, {}, false});
        QCOMPARE(unpaced.framesProcessed, 10);
        // Without pacing each of the 10 waits is the least one, kKeyWaitMs.
        QCOMPARE(unpaced.keyWaits, std::vector<int>(10, kKeyWaitMs));
        QCOMPARE(unpaced.realTimeQueries, 10);  // once per frame

        const RunRecord paced = Run({path, {}, {}, true});
        QCOMPARE(paced.framesProcessed, 10);
        QCOMPARE(paced.realTimeQueries, 10);
        for (int wait : paced.keyWaits)
            QVERIFY(wait >= kKeyWaitMs && wait <= 40);
        // Some frame was waited for beyond the least wait: on a loaded machine a
        // frame may take most of its 40 ms, so only the span below bounds the pace.
        QVERIFY(*std::max_element(paced.keyWaits.begin(), paced.keyWaits.end()) > kKeyWaitMs);
        // A lower bound only: a busy machine makes a paced run slower, never faster.
        // The key wait's timer may fire up to 5 % early.
        const auto span = paced.frameStarts.back() - paced.frameStarts.front();
        // Ten frames have nine gaps between them, and 40 ms less 5 % is 38 ms, so the span is at
        // least 342 ms.
        QVERIFY(span >= std::chrono::milliseconds(9 * 38));
        QCOMPARE(paced.end, std::optional<RunEnd>(RunEnd::SourceDry));
    }

    void pacerKeepsTheFileRate()
    {
        using std::chrono::milliseconds;
        // Times are passed in, not read from a clock, so the results are exact and nothing sleeps.
        // The starting point does not matter, only the differences do.
        const FramePacer::Clock::time_point t0{};
        FramePacer pacer(25.0);
        // 25 frames a second make 40 ms a frame. After 10 ms of work, 30 are left.
        QCOMPARE(pacer.KeyWait(true, t0, t0 + milliseconds(10)), 30);  // the frame took 10 ms
        // This frame began at 40, so the next is due at 80; at 75 there are 5 ms left.
        QCOMPARE(pacer.KeyWait(true, t0 + milliseconds(40), t0 + milliseconds(75)), 5);
        // The next frame was due at 120 and it is already 200, so only the least wait remains.
        QCOMPARE(pacer.KeyWait(true, t0 + milliseconds(80), t0 + milliseconds(200)), kKeyWaitMs);  // late
        QCOMPARE(pacer.KeyWait(true, t0 + milliseconds(200), t0 + milliseconds(210)), 30);  // no rushing after
        QCOMPARE(pacer.KeyWait(false, t0 + milliseconds(240), t0 + milliseconds(250)), kKeyWaitMs);
        // The frame begun at 300 makes the next one due at 340, and at 301 that leaves 39 ms.
        QCOMPARE(pacer.KeyWait(true, t0 + milliseconds(300), t0 + milliseconds(301)), 39);  // pace starts anew
        FramePacer noRate(0.0);
        // A rate of 0 gives no frame time to wait for, so even a paced run uses the least wait.
        QCOMPARE(noRate.KeyWait(true, t0, t0), kKeyWaitMs);
    }

    void videoWithoutFramesEndsQuietly()
    {
        const std::string path = Video("empty.avi", 0);
        const RunRecord run = Run({path, {}, {}});
        QCOMPARE(run.framesProcessed, 0);
        // The run ends before its first look at the controls.
        QCOMPARE(run.controlServices, 0);
        QVERIFY(run.messages.isEmpty());
        QVERIFY(!FileIsOpen(path));
    }

    // Qt Test takes the rows for the test of the same name from this function and runs that test
    // once per row.
    void unopenableSourceShowsTheMessage_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << false << QString::fromStdString(PathOf("no-such-video.avi"));
        std::ofstream(PathOf("notes.txt")) << "not a video\n";
        QTest::newRow("not a video") << false << QString::fromStdString(PathOf("notes.txt"));
        // The file stays empty because the camera run never asks for one.
        QTest::newRow("no camera") << true << QString();
    }

    void unopenableSourceShowsTheMessage()
    {
        QFETCH(bool, camera);
        QFETCH(QString, file);
        if (camera) {
            if (std::filesystem::exists("/dev/video0"))
                QSKIP("this machine has a camera");
            Settings().sourceChoice = CameraSource;
        }
        std::ostringstream console;  // where OpenCV's logger writes its warnings
        // OpenCV's warnings are caught by swapping the buffer of std::cerr. It has to be put back
        // before the first QCOMPARE, which returns on failure and would leave std::cerr pointing
        // at a destroyed local.
        std::streambuf* old = std::cerr.rdbuf(console.rdbuf());
        const RunRecord run = Run({file.toStdString(), {}, {}});
        std::cerr.rdbuf(old);
        QCOMPARE(run.messages, QStringList{kCaptureFailedMessage});
        // The message shown through the window is the whole report; nothing may appear on the
        // console.
        QCOMPARE(QString::fromStdString(console.str()), QString());
        QCOMPARE(run.framesProcessed, 0);
        QCOMPARE(run.fileChoices, camera ? 0 : 1);
    }

    void cancelledChoiceDoesNothing()
    {
        const RunRecord run = Run({std::nullopt, {}, {}});
        QCOMPARE(run.fileChoices, 1);
        // Cancelling is a choice and not an error, so no message is shown.
        QVERIFY(run.messages.isEmpty());
        QCOMPARE(run.framesProcessed, 0);
        QCOMPARE(run.controlServices, 0);
    }

    void keyInViewWindowEndsRunAtNextWait()
    {
        const std::string path = Video("keyed.avi", 20);
        // The key comes after frame 5; frame 6 is grabbed before the wait that
        // sees it and is never processed.
        const RunRecord run = Run({path, [](int n) { if (n == 5) PressKeyInResultView(); }, {}});
        QCOMPARE(run.framesProcessed, 5);
        QVERIFY(run.messages.isEmpty());
        QVERIFY(!FileIsOpen(path));
        // The reason tells a stop by key from a source that ran out of frames.
        QCOMPARE(run.end, std::optional<RunEnd>(RunEnd::Stopped));
    }

    void keyPressedBetweenRunsDoesNotEndNextRun()
    {
        const std::string path = Video("six.avi", 6);
        // This run is here to leave the result view open, so that there is a window to press the
        // key in.
        Run({path, {}, {}});
        PressKeyInResultView();
        // All 6 frames must come through; a key left over from before would end the run at its
        // first wait.
        QCOMPARE(Run({path, {}, {}}).framesProcessed, 6);
    }

    void windowStopRequestEndsRunAfterThatFrame()
    {
        const std::string path = Video("stopped.avi", 20);
        const RunRecord run = Run({path, {}, [](int processed) { return processed == 3; }});
        // serviceControls sees the count at 3 and asks to stop, and no fourth frame follows.
        QCOMPARE(run.framesProcessed, 3);
        QVERIFY(!FileIsOpen(path));
    }

    // Past 32766 pixels a side the pipeline's positions would read the last
    // column: the run ends at such a frame, unprocessed, and the status line
    // says why.
    void frameTooLargeEndsTheRunUnprocessed()
    {
        const std::string path = PathOf("wide.png");
        // Mat takes rows first, so this picture is 33000 wide and 8 high: one side over the limit
        // is enough. It serves as a source of one frame.
        QVERIFY(cv::imwrite(path, cv::Mat(8, 33000, CV_8UC3, cv::Scalar(30, 200, 90))));
        const RunRecord run = Run({path, {}, {}});
        QCOMPARE(run.framesProcessed, 0);
        QVERIFY(run.messages.isEmpty());
        QVERIFY(!FileIsOpen(path));
        QCOMPARE(run.end, std::optional<RunEnd>(RunEnd::FrameTooLarge));
        // Size is width first, the other way round from the Mat above.
        QCOMPARE(run.finalProgress.refusedSize, cv::Size(33000, 8));
        // The end can be dereferenced here because the comparison with FrameTooLarge above returns
        // from the test if it is empty.
        QCOMPARE(EndStatus(run.finalProgress, *run.end, Markers()).first(),
                 QString("Imagen demasiado grande, 33000 x 8 píxeles (como mucho 32766 por lado): 0 fotogramas"));
    }
};

// Supplies main with a QApplication, which the view windows need. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CaptureRunTest)
#include "capture_run_test.moc"
