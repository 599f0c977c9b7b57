// Video files a user may pick that are empty, damaged or oddly named, run from
// the control window with the real file dialog and message box.
#include "Unit1.h"
#include "application.h"
#include "capture_run.h"
#include "frame_driver.h"
#include "qt_test_support.h"
#include "test_video.h"

#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 30;

void CutShort(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }

}  // namespace

// pickedFileHasAClearOutcome_data runs once, writing the files and adding a row for each; Qt Test
// then calls pickedFileHasAClearOutcome once per row. The files live in dir_ until the test object
// goes.
class BadSourcesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void pickedFileHasAClearOutcome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("message");  // "No se ha podido crear el capturador."
        QTest::addColumn<int>("least");     // frames processed, at least and at most
        QTest::addColumn<int>("most");

        // Writes a sound video of kFrames frames under the given name, creating its folder, then
        // applies the damage. An empty function, given as {}, leaves the video whole.
        const auto video = [this](const QString& name, const std::function<void(const std::string&)>& damage) {
            const QString path = dir_.filePath(name);
            QDir().mkpath(QFileInfo(path).path());
            if (!WriteTestVideo(QFile::encodeName(path).toStdString(), kFrames))
                qFatal("cannot write %s", qPrintable(path));
            if (damage)
                damage(QFile::encodeName(path).toStdString());
            return path;
        };
        const QString empty = dir_.filePath("empty.avi");
        std::ofstream(QFile::encodeName(empty).toStdString());
        const QString text = dir_.filePath("notes.avi");
        std::ofstream(QFile::encodeName(text).toStdString()) << "RIFF? no: just a note named like a video\n";

        QTest::newRow("empty file") << empty << true << 0 << 0;
        QTest::newRow("text file named .avi") << text << true << 0 << 0;
        // Half the bytes can hold about half the frames: at most 30 / 2 + 1 = 16 may be processed,
        // and at least one must be.
        QTest::newRow("video cut short") << video("cut.avi", CutShort) << false << 1 << kFrames / 2 + 1;
        QTest::newRow("stream broken in the middle") << video("broken.avi", BreakInTheMiddle) << false << 1 << kFrames;
        QTest::newRow("spaces and non-ASCII letters")
            << video(QString::fromUtf8("carpeta con espacios/vídeo de prueba ñandú.avi"), {}) << false << kFrames
            << kFrames;
    }

    void pickedFileHasAClearOutcome()
    {
        QFETCH(QString, path);
        QFETCH(bool, message);
        QFETCH(int, least);
        QFETCH(int, most);

        // Declared before the form, which is given its handler, so it is destroyed after the form.
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        // Set up before the click: the file dialog and message box are modal and hold up the click
        // until they are answered, so nothing after it could answer them.
        ModalDriver user(PickFile(path));
        QTest::mouseClick(form.Button2, Qt::LeftButton);

        QCOMPARE(user.fileDialogs, 1);
        QCOMPARE(user.messages, message ? QStringList{kCaptureFailedMessage} : QStringList{});
        QVERIFY2(watch.processed >= least && watch.processed <= most, qPrintable(QString::number(watch.processed)));
        // By now the run must have ended and let go of the file, after a failure as well.
        QVERIFY(!form.Running());
        QVERIFY(!FileIsOpen(QFile::encodeName(path).toStdString()));
    }
};

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget is made.
    Application application(argc, argv);
    BadSourcesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "bad_sources_test.moc"
