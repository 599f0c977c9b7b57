// The capture run on its own, with the window's side played by the test.
#include "capture_run.h"
#include "frame_driver.h"
#include "qt_test_support.h"
#include "run_settings.h"
#include "test_video.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace ostrevim;

namespace {

int sourceQueries = 0;
int CameraSource() { ++sourceQueries; return 0; }
int VideoSource() { ++sourceQueries; return 1; }

// What one run did, seen from the window's side.
struct RunRecord {
    int framesProcessed = 0;
    int fileChoices = 0;
    int controlServices = 0;
    bool allFramesColour = true;
    bool fileOpenWhileRunning = false;
    QStringList messages;
};

struct RunScript {
    std::optional<std::string> file;  // nothing: the choice is cancelled
    std::function<void(int frameNumber)> afterFrame;
    std::function<bool(int framesProcessed)> stopAfter;
};

RunRecord Run(const RunScript& script)
{
    RunRecord record;
    const RunHooks hooks{
        [&] {
            ++record.fileChoices;
            return script.file;
        },
        [&](const std::string& text) { record.messages << QString::fromStdString(text); },
        [&] {
            ++record.controlServices;
            if (script.file && FileIsOpen(*script.file))
                record.fileOpenWhileRunning = true;
            return script.stopAfter && script.stopAfter(record.framesProcessed);
        },
        [&](const cv::Mat& frame) {
            record.allFramesColour = record.allFramesColour && frame.type() == CV_8UC3;
            ProcessFrame(frame);
            ++record.framesProcessed;
            if (script.afterFrame)
                script.afterFrame(record.framesProcessed);
        },
    };
    RunCapture(hooks);
    return record;
}

void PressKeyInResultView()
{
    QWidget* view = ViewWindow(kResultView);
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
        if (!WriteTestVideo(path, frames))
            qFatal("cannot write %s", path.c_str());
        return path;
    }

private Q_SLOTS:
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
    }

    void videoWithoutFramesEndsQuietly()
    {
        const std::string path = Video("empty.avi", 0);
        const RunRecord run = Run({path, {}, {}});
        QCOMPARE(run.framesProcessed, 0);
        QCOMPARE(run.controlServices, 0);
        QVERIFY(run.messages.isEmpty());
        QVERIFY(!FileIsOpen(path));
    }

    void unopenableSourceShowsTheMessage_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << false << QString::fromStdString(PathOf("no-such-video.avi"));
        std::ofstream(PathOf("notes.txt")) << "not a video\n";
        QTest::newRow("not a video") << false << QString::fromStdString(PathOf("notes.txt"));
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
        std::streambuf* old = std::cerr.rdbuf(console.rdbuf());
        const RunRecord run = Run({file.toStdString(), {}, {}});
        std::cerr.rdbuf(old);
        QCOMPARE(run.messages, QStringList{kCaptureFailedMessage});
        QCOMPARE(QString::fromStdString(console.str()), QString());
        QCOMPARE(run.framesProcessed, 0);
        QCOMPARE(run.fileChoices, camera ? 0 : 1);
    }

    void cancelledChoiceDoesNothing()
    {
        const RunRecord run = Run({std::nullopt, {}, {}});
        QCOMPARE(run.fileChoices, 1);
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
    }

    void keyPressedBetweenRunsDoesNotEndNextRun()
    {
        const std::string path = Video("six.avi", 6);
        Run({path, {}, {}});
        PressKeyInResultView();
        QCOMPARE(Run({path, {}, {}}).framesProcessed, 6);
    }

    void windowStopRequestEndsRunAfterThatFrame()
    {
        const std::string path = Video("stopped.avi", 20);
        const RunRecord run = Run({path, {}, [](int processed) { return processed == 3; }});
        QCOMPARE(run.framesProcessed, 3);
        QVERIFY(!FileIsOpen(path));
    }
};

QTEST_MAIN(CaptureRunTest)
#include "capture_run_test.moc"
