// The control window: its controls, the settings it answers, and runs
// started from its start button with the real dialogs and boxes.
#include "Unit1.h"
#include "application.h"
#include "capture_run.h"
#include "frame_driver.h"
#include "markers/marker_set.h"
#include "qt_test_support.h"
#include "run_settings.h"
#include "status_line.h"
#include "test_video.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>

using namespace ostrevim;

namespace {

// Every frame decoded, as a player would.
int CountFrames(const QString& path)
{
    // The backend is named, so OpenCV does not choose one by itself. A file that is missing or
    // cannot be opened gives 0 rather than an error, because the first read already fails; the
    // caller then sees a wrong count.
    cv::VideoCapture capture(path.toStdString(), cv::CAP_FFMPEG);
    int frames = 0;
    cv::Mat frame;
    // The count comes from decoding and not from the frame count in the file's header, which can
    // be an estimate. A recording that was not closed properly therefore shows up as too few
    // frames.
    while (capture.read(frame))
        ++frames;
    return frames;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and each
// _data slot feeding rows to the test of the same name. The order matters: view windows outlive
// the form that opened them, so the test that needs none comes before any run, and the one that
// ends the event loop comes last. The tests also share the two videos and the process's working
// directory, so a test that changes directory has to set it back to dir_.
class ControlWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString video_;  // 40 frames
    QString longVideo_;  // far more frames than any stopped run gets to

private Q_SLOTS:
    // Qt Test calls this once before the tests. If a check fails here, none of them is run, so
    // they can rely on both videos being there.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        video_ = dir_.filePath("forty.avi");
        longVideo_ = dir_.filePath("long.avi");
        QVERIFY(WriteTestVideo(video_.toStdString(), 40));
        // The runs on this video are stopped, by a click, a failure or a close, after at most 5 of
        // its 400 frames. A stop that did not work would show as a far larger count.
        QVERIFY(WriteTestVideo(longVideo_.toStdString(), 400, 64, 48));
        // An empty working directory: start-up finds the source tree's markers.
        QVERIFY(QDir::setCurrent(dir_.path()));
    }

    // Each row gives one call of the test below. The rectangles are x, y, width and height inside
    // the form. The empty text of the label rows is not compared: for labels the test checks only
    // that the real text fits.
    void controlsHaveTheirNamesTextsAndPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        QTest::newRow("Button2") << "Button2" << QRect(24, 32, 115, 25) << "COMENZAR" << false;
        QTest::newRow("RadioGroup1") << "RadioGroup1" << QRect(24, 64, 113, 73) << "ENTRADA" << false;
        QTest::newRow("CheckBox1") << "CheckBox1" << QRect(176, 32, 97, 17) << "Ver entrada" << false;
        QTest::newRow("CheckBox2") << "CheckBox2" << QRect(176, 56, 97, 17) << "Ver grises" << false;
        QTest::newRow("CheckBox3") << "CheckBox3" << QRect(176, 80, 97, 17) << "Ver binarizada" << false;
        QTest::newRow("CheckBox4") << "CheckBox4" << QRect(176, 104, 97, 17) << "Ver resultado" << true;
        QTest::newRow("CheckBox5") << "CheckBox5" << QRect(176, 128, 150, 17) << "Umbral adaptativo" << false;
        QTest::newRow("CheckBox6") << "CheckBox6" << QRect(176, 152, 150, 17) << "Velocidad real" << false;
        QTest::newRow("CheckBox7") << "CheckBox7" << QRect(24, 150, 130, 17) << "Estabilizar" << false;
        QTest::newRow("CheckBox8") << "CheckBox8" << QRect(176, 8, 97, 17) << "Grabar" << false;
        QTest::newRow("Label1") << "Label1" << QRect(8, 208, 268, 13) << QString() << false;
        QTest::newRow("Label2") << "Label2" << QRect(8, 224, 146, 13) << QString() << false;
        QTest::newRow("Label3") << "Label3" << QRect(8, 240, 326, 13) << QString() << false;
        QTest::newRow("Label4") << "Label4" << QRect(24, 176, 310, 28) << QString() << false;
    }

    void controlsHaveTheirNamesTextsAndPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, checked);
        TForm1 form;
        // The lookup goes by object name, so a control that was renamed comes back as null and
        // fails the next check.
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control);
        // A widget's geometry is relative to its parent. The designed figures mean something only
        // if the control sits directly on the form and not inside another container.
        QCOMPARE(control->parentWidget(), &form);
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            // Wider than designed only where this platform's font needs it.
            QCOMPARE(box->pos(), geometry.topLeft());
            QCOMPARE(box->height(), geometry.height());
            // For example, a box designed 97 wide whose font needs 110 must be 110 wide, while one
            // that needs only 80 must stay at 97.
            QCOMPARE(box->width(), std::max(geometry.width(), box->sizeHint().width()));
        } else {
            QCOMPARE(control->geometry(), geometry);
        }
        // The order of the cases matters. Label4 is a QLabel too, but it may hold two lines, so it
        // has to be caught before the general label case, which measures the whole text as one
        // line.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->isChecked(), checked);
        } else if (control == form.Label4) {
            const QStringList lines = form.Label4->text().split('\n');
            QVERIFY(lines.size() <= 2);
            // The height is 28 pixels, so two lines fit only if the line spacing is 14 or less: 13
            // gives 26 and passes, 15 gives 30 and fails.
            QVERIFY(lines.size() * form.Label4->fontMetrics().lineSpacing() <= geometry.height());
            for (const QString& line : lines)
                QVERIFY(form.Label4->fontMetrics().horizontalAdvance(line) <= geometry.width());
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            QCOMPARE(group->title(), text);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            QVERIFY(!label->text().isEmpty());  // a credit line
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= geometry.width());
        }
    }

    void windowStartsAsDesigned()
    {
        TForm1 form;
        form.show();
        QCOMPARE(form.objectName(), QString("Form1"));
        QCOMPARE(form.windowTitle(), QString("Ostrevim"));
        QCOMPARE(form.frameGeometry(), QRect(157, 112, 350, 292));  // no window frame headless
        // QFont reports -1 here when its size was set in points, so this also checks that the size
        // is fixed in pixels and does not change with the screen's resolution.
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(Form1, &form);

        // The children come in the order they were created, so items[0] is the button for index 0
        // and items[1] the one for index 1. RadioGroup1ItemIndex and sourceChoice use the same
        // numbering.
        const auto items = form.RadioGroup1->findChildren<QRadioButton*>();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QString("Cámara"));
        QCOMPARE(items[1]->text(), QString("Vídeo"));
        QVERIFY(items[0]->isChecked());
        QCOMPARE(form.RadioGroup1ItemIndex(), 0);

        QCOMPARE(form.OpenDialog1->objectName(), QString("OpenDialog1"));
        QVERIFY(!form.OpenDialog1->isVisible());
        QCOMPARE(form.OpenDialog1->parent(), &form);
    }

    void tabOrderFollowsTheDesign()
    {
        TForm1 form;
        form.show();
        // Tab moves the focus only within the active window, and focusWidget would be null without
        // one. Starting from Button2, the last in the list, makes the loop go round the whole
        // cycle once.
        QApplication::setActiveWindow(&form);
        form.Button2->setFocus();
        // Only the first radio button is listed because an exclusive group is a single tab stop:
        // Tab enters at the checked button and then leaves the group, and the arrow keys move
        // inside it.
        const QList<QWidget*> expected{form.findChild<QRadioButton*>("RadioGroup1Item0"),
                                       form.CheckBox1,
                                       form.CheckBox2,
                                       form.CheckBox3,
                                       form.CheckBox4,
                                       form.CheckBox5,
                                       form.CheckBox6,
                                       form.CheckBox7,
                                       form.CheckBox8,
                                       form.Button2};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void queriesAnswerTheControlsLive()
    {
        TForm1 form;
        form.show();
        // The reference is taken once and read again after the clicks, so the second set of
        // answers must come from the controls as they are then and not from a copy made at the
        // start.
        const RunSettings& s = Settings();
        QCOMPARE(s.sourceChoice(), 0);
        // The six answers belong, in this order, to CheckBox1, 2, 3, 4, 5 and 7. CheckBox6 has no
        // answer in this list and is looked at by itself below.
        QCOMPARE((QList<bool>{s.showInput(), s.showGrey(), s.showBinary(), s.showResult(), s.adaptive(), s.steady()}),
                 (QList<bool>{false, false, false, true, false, false}));
        QVERIFY(!form.CheckBox6->isChecked());

        ClickVideo(form);
        QCOMPARE(s.sourceChoice(), 1);
        // The click goes near the left edge, on the box's mark, and halfway down its 17 pixels. A
        // click without a position would go to the widget's centre, which can lie beyond a short
        // text, where a check box does not react.
        for (QCheckBox* box :
             {form.CheckBox1, form.CheckBox2, form.CheckBox3, form.CheckBox4, form.CheckBox5, form.CheckBox7})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
        // Each box was clicked once, so each answer is the opposite of the one above, including
        // showResult, which goes from true to false.
        QCOMPARE((QList<bool>{s.showInput(), s.showGrey(), s.showBinary(), s.showResult(), s.adaptive(), s.steady()}),
                 (QList<bool>{true, true, true, false, true, true}));
    }

    void commandLineTicksItsBoxesAtStart()
    {
        ProgramOptions options;
        options.adaptive = true;
        options.realtime = true;
        options.steady = true;
        // A file name is enough to tick CheckBox8. No run is started in this test, so nothing is
        // written under that name.
        options.record = "run.avi";
        TForm1 form({}, options);
        QVERIFY(form.CheckBox5->isChecked());
        QVERIFY(form.CheckBox6->isChecked());
        QVERIFY(form.CheckBox7->isChecked());
        QVERIFY(form.CheckBox8->isChecked());
        QVERIFY(Settings().adaptive());
        QVERIFY(Settings().steady());
    }

    void closedWindowLeavesInitialAnswers()
    {
        {
            // Both settings are moved away from their starting values before the form is
            // destroyed. Had the last state been kept, the answers below would be 1 and false
            // instead of 0 and true.
            TForm1 form;
            form.CheckBox4->setChecked(false);
            form.SetRadioGroup1ItemIndex(1);
        }
        // Form1 points at the form while it lives and must be null afterwards, so that nothing
        // reaches a destroyed window through it.
        QVERIFY(!Form1);
        QCOMPARE(Settings().sourceChoice(), 0);
        QVERIFY(Settings().showResult());
    }

    void creationLoadsMarkersAndReportsFailures()
    {
        QTemporaryDir markers;
        // A black block 100 wide and 60 high in one corner looks different in each of the four
        // quarter turns, so the turn can be told from the picture.
        cv::Mat pattern(200, 200, CV_8UC1, cv::Scalar(255)), turned;
        pattern(cv::Rect(0, 0, 100, 60)).setTo(0);
        cv::rotate(pattern, turned, cv::ROTATE_90_COUNTERCLOCKWISE);  // the same marker, printed turned
        cv::imwrite(markers.filePath("pat1.png").toStdString(), pattern);
        // At 50 by 50 this does not have the 200 by 200 size of the usable patterns, so the second
        // slot has to stay empty and the file has to be named among the problems.
        cv::imwrite(markers.filePath("pat2.png").toStdString(), cv::Mat(50, 50, CV_8UC1, cv::Scalar(90)));
        cv::imwrite(markers.filePath("pat3.png").toStdString(), turned);
        cv::imwrite(markers.filePath("virtual1.bmp").toStdString(), cv::Mat(30, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
        // The form looks for its markers in the working directory when it is created, so the
        // directory is changed before that. It is set back ahead of the checks, because a failing
        // check leaves the function at once and later tests would start in a deleted folder.
        QVERIFY(QDir::setCurrent(markers.path()));
        std::ostringstream errors;
        // Standard error is caught by swapping the stream's buffer. The old one has to be put back
        // before errors is destroyed, or std::cerr would go on writing to a buffer that is gone.
        std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
        { TForm1 form; }
        std::cerr.rdbuf(old);
        QVERIFY(QDir::setCurrent(dir_.path()));

        QVERIFY(!Markers().slots[0].pattern.empty());
        QVERIFY(Markers().slots[1].pattern.empty());  // wrong size
        // cv::Mat takes rows first and cv::Size takes width first, so the picture made with (30,
        // 40) is 40 wide and 30 high.
        QCOMPARE(Markers().slots[0].replacement.size(), cv::Size(40, 30));
        // The files that cannot be used, then the look-alike patterns, as the batch tool names them.
        const std::string problems = DescribeLoadProblems(Markers());
        QCOMPARE(QString::fromStdString(errors.str()),
                 QString::fromStdString(problems + DescribeLookAlikes(Markers())));
        QVERIFY(problems.find("pat2.png") != std::string::npos);
        QVERIFY(problems.find("virtual2.jpg") != std::string::npos);
        QVERIFY(problems.find("pat1.png") == std::string::npos);
        // A quarter turn counterclockwise is the same as 270 degrees clockwise, which is the
        // figure the message gives. The distance is 0.00 because the turned copy holds exactly the
        // same pixels.
        QVERIFY2(errors.str().find("pat3.png: turned 270 degrees, looks like pat1.png (distance 0.00; a match needs "
                                   "less than 0.28): one may be taken for the other\n") != std::string::npos,
                 errors.str().c_str());
    }

    // Before any other run: no view window exists yet, so the key wait does
    // not service the control window at all.
    void withEveryViewOffTheStartButtonEndsTheRun()
    {
        // This checks the condition the test depends on. If a test with a visible result view were
        // moved ahead of this one, it would fail here rather than pass for the wrong reason.
        QVERIFY(!ViewWindow(kResultView));
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        form.CheckBox4->setChecked(false);
        ClickVideo(form);
        // The click is handed to Later and not made inside the handler, so the third frame is
        // finished before the press is dealt with. That is why exactly 3 frames are expected
        // below.
        watch.afterFrame = [&](int n) {
            if (n == 3)
                Later([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); });
        };
        // The driver must exist before the button is pressed. The click returns only when the
        // dialog has been answered and the run is over, so nothing after it could still answer the
        // dialog.
        ModalDriver user(PickFile(longVideo_));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(watch.processed, 3);
        QVERIFY(!ViewWindow(kResultView));
        QVERIFY(!form.Running());
        QVERIFY(!FileIsOpen(longVideo_.toStdString()));
    }

    void videoRunGoesToTheEnd()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        QString captionWhileRunning;
        // The caption has to be read from inside the run, because it is back to its usual text by
        // the time the click returns.
        watch.afterFrame = [&](int) { captionWhileRunning = form.Button2->text(); };
        ModalDriver user(PickFile(video_));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(user.fileDialogs, 1);
        QCOMPARE(watch.processed, 40);
        QVERIFY(user.messages.isEmpty());
        // The result view stays open after the run, so the last picture can still be looked at.
        QVERIFY(ViewWindow(kResultView));
        QCOMPARE(captionWhileRunning, QString(kStopCaption));
        QCOMPARE(form.Button2->text(), QString("COMENZAR"));
        QVERIFY(!FileIsOpen(video_.toStdString()));
    }

    void laterDialogStartsFromTheAcceptedFile()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        ClickVideo(form);
        {
            // The first driver is confined to this block so that it is gone before the second is
            // made, and each dialog is answered by the driver meant for it.
            ModalDriver first(PickFile(video_));
            form.Button2Click();
        }
        QStringList offered;
        ModalDriver second([&](QFileDialog* dialog) {
            // The selection is read before anything is picked, so it is what the dialog itself
            // offers. Rejecting it then keeps a second run from starting.
            offered = dialog->selectedFiles();
            dialog->reject();
        });
        form.Button2Click();
        QCOMPARE(offered, QStringList{video_});
        QCOMPARE(watch.processed, 40);  // the first run only
    }

    void cancelledDialogDoesNothing()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        ClickVideo(form);
        // An empty path makes the driver cancel the dialog. Cancelling is no error: no box appears
        // and the button keeps its caption.
        ModalDriver user(PickFile(QString()));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(user.fileDialogs, 1);
        QVERIFY(user.messages.isEmpty());
        QCOMPARE(watch.processed, 0);
        QCOMPARE(form.Button2->text(), QString("COMENZAR"));
    }

    void unopenableFileShowsTheMessage()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        ClickVideo(form);
        ModalDriver user(PickFile(dir_.filePath("missing.avi")));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(user.messages, QStringList{"No se ha podido crear el capturador."});
        QCOMPARE(watch.processed, 0);
        QVERIFY(!form.Running());
    }

    // The box says only that the capture could not be made; the status line
    // (replacing the last run's text) and standard error say which source
    // and why. The run is over while the box is up: the button offers a new one.
    void failedStartSaysWhyOnTheStatusLine_data()
    {
        QTest::addColumn<QString>("file");  // empty: the camera
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QString>("error");
        // This file exists and can be read but holds no video, which separates the "not a readable
        // video" message from the "does not exist" one.
        const QString notes = dir_.filePath("informe.pdf");
        QFile text(notes);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("%PDF-1.4 un informe, no un vídeo\n");
        text.close();
        const QString folder = QDir::toNativeSeparators(dir_.path());
        QTest::newRow("camera that does not exist")
            << QString() << QStringList{"/dev/video57: no existe"} << "ostrevim: /dev/video57: no existe\n";
        QTest::newRow("file that is not a video")
            << notes << QStringList{"informe.pdf: no es un vídeo legible", "Carpeta: " + folder}
            << "ostrevim: " + notes + ": no es un vídeo legible\n";
        QTest::newRow("file that is not there")
            << dir_.filePath("missing.avi") << QStringList{"missing.avi: no existe", "Carpeta: " + folder}
            << "ostrevim: " + dir_.filePath("missing.avi") + ": no existe\n";
    }

    void failedStartSaysWhyOnTheStatusLine()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, status);
        QFETCH(QString, error);
        ProgramOptions options;
        // The index matches the /dev/video57 of the camera row. It plays no part in the file rows,
        // nor in the first run, which reads a video.
        options.camera.index = 57;
        FrameWatch watch;
        TForm1 form(watch.Handler(), options);
        form.show();
        ClickVideo(form);
        {
            // A run that succeeds comes first, so the status line holds a text that the failure
            // has to replace.
            ModalDriver user(PickFile(video_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
        }
        QVERIFY(form.Label4->text().startsWith("Fin del vídeo"));
        if (file.isEmpty())
            form.SetRadioGroup1ItemIndex(0);

        std::ostringstream errors;
        std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
        ModalDriver user(PickFile(file));
        QString captionAtBox;
        // The caption is read while the box is up. Reading it after the click would not show
        // whether the run had ended before the box or only after it.
        user.onMessage = [&] { captionAtBox = form.Button2->text(); };
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        std::cerr.rdbuf(old);

        QCOMPARE(user.messages, QStringList{"No se ha podido crear el capturador."});
        QCOMPARE(captionAtBox, QString("COMENZAR"));
        // The tool tip is compared because it holds the lines in full, while the label's own text
        // has to fit into 310 pixels and a long path may not.
        QCOMPARE(form.Label4->toolTip().split('\n'), status);
        QCOMPARE(QString::fromStdString(errors.str()), error);
        QCOMPARE(watch.processed, 40);  // the first run only
    }

    // --record: each run's result view in a video of its own, at the
    // source's frame rate, named on the status line while it records and
    // complete however the run ended.
    void runsAreRecorded()
    {
        QTemporaryDir recordings;  // away from the videos' folder, which the file dialog watches
        ProgramOptions options;
        // The subfolder does not exist yet, so the run has to create it before it can write.
        options.record = recordings.filePath("grabaciones/run.mkv").toStdString();  // lossless: the very pictures
        FrameWatch watch;
        TForm1 form(watch.Handler(), options);
        form.show();
        ClickVideo(form);
        QString whileRecording;
        watch.afterFrame = [&](int n) {
            if (n == 2)
                whileRecording = form.Label4->text();
        };
        {
            ModalDriver user(PickFile(video_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
        }
        // While the second frame is being handled the line still speaks of the first, because the
        // status for a frame is set after its handler returns. Only the file's name appears here;
        // the whole path is in the tool tip.
        QCOMPARE(whileRecording.section('\n', 0, 0), QString("Fotograma 1 de 40 · Grabando: run.mkv"));
        QCOMPARE(form.Label4->toolTip(), "Fin del vídeo: 40 fotogramas\nGrabación: " +
                                             recordings.filePath("grabaciones/run.mkv"));

        cv::VideoCapture recorded(recordings.filePath("grabaciones/run.mkv").toStdString(), cv::CAP_FFMPEG);
        QVERIFY(recorded.isOpened());
        QCOMPARE(recorded.get(cv::CAP_PROP_FPS), 25.0);
        cv::VideoCapture source(video_.toStdString(), cv::CAP_FFMPEG);
        cv::Mat picture, frame;
        int frames = 0;
        while (recorded.read(picture)) {
            // The source is decoded again in step with the recording, and each result picture is
            // composed afresh. The largest difference over all pixels must be 0, which only a
            // lossless recording can meet.
            QVERIFY(source.read(frame));
            QCOMPARE(cv::norm(picture, ComposeFrame(frame).result, cv::NORM_INF), 0.0);
            ++frames;
        }
        // The loop ends when the recording does, so a recording that was too short would pass all
        // its comparisons. The count rules that out.
        QCOMPARE(frames, 40);

        // A second run, stopped: a file of its own with the frames it showed.
        watch.processed = 0;
        // The count was set back to 0 above, so n starts at 1 again and the press comes at the
        // third frame of this run.
        watch.afterFrame = [&](int n) {
            if (n == 3)
                Later([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); });
        };
        {
            ModalDriver user(PickFile(longVideo_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
        }
        // The name run.mkv is taken by the first run, so this one gets a number before the
        // extension and the earlier file is left alone.
        QCOMPARE(form.Label4->toolTip(),
                 "Detenido: 3 fotogramas\nGrabación: " + recordings.filePath("grabaciones/run-2.mkv"));
        QCOMPARE(CountFrames(recordings.filePath("grabaciones/run-2.mkv")), 3);
        QCOMPARE(CountFrames(recordings.filePath("grabaciones/run.mkv")), 40);  // left as it was

        // A third, ended by an exception: the frames before it are kept.
        watch.processed = 0;
        // The exception leaves the handler before the fourth picture exists. The error therefore
        // speaks of frame 4 while the recording holds 3.
        watch.afterFrame = [&](int n) {
            if (n == 4)
                throw std::runtime_error("fallo de prueba");
        };
        {
            ModalDriver user(PickFile(longVideo_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
            QCOMPARE(user.messages, QStringList{"fallo de prueba"});
        }
        QCOMPARE(form.Label4->toolTip(), QString("Error en el fotograma 4: captura detenida\nfallo de prueba"));
        QCOMPARE(CountFrames(recordings.filePath("grabaciones/run-3.mkv")), 3);

        // The program started again with the same FILE: the earlier runs stay.
        {
            // A new window knows nothing of the earlier runs. That it goes on with run-4 shows
            // that the free name is found by looking at the files on disk.
            TForm1 again(watch.Handler(), options);
            ClickVideo(again);
            watch.afterFrame = {};
            ModalDriver user(PickFile(video_));
            again.Button2Click();
            QCOMPARE(again.Label4->toolTip().section('\n', 1), "Grabación: " + recordings.filePath("grabaciones/run-4.mkv"));
        }
        QCOMPARE(CountFrames(recordings.filePath("grabaciones/run.mkv")), 40);
        QCOMPARE(CountFrames(recordings.filePath("grabaciones/run-2.mkv")), 3);
        QCOMPARE(CountFrames(recordings.filePath("grabaciones/run-4.mkv")), 40);

        // "Grabar" unticked: that run is not recorded.
        {
            TForm1 again(watch.Handler(), options);
            ClickVideo(again);
            // The box decides, not the option: the option only ticked it at the start. The next
            // free name would be run-5, so the absence of that file shows that nothing was
            // recorded.
            again.CheckBox8->setChecked(false);
            ModalDriver user(PickFile(video_));
            again.Button2Click();
            QCOMPARE(again.Label4->toolTip().section('\n', 0, 0), QString("Fin del vídeo: 40 fotogramas"));
        }
        QVERIFY(!QFile::exists(recordings.filePath("grabaciones/run-5.mkv")));
    }

    // "Grabar" ticked without --record: each run goes to a new file named by
    // its date and time in the user's videos folder, made when missing; the
    // status line names the whole path, or says why the folder cannot be made.
    void runsRecordedFromTheWindowGoToTheVideosFolder()
    {
        QTemporaryDir home;
        // The old values are kept so that they can be put back at the end. Until then, anything in
        // this process that looks up the user's folders sees the temporary home.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
        QVERIFY(QDir(home.path()).mkpath(".config"));
        QFile dirs(home.filePath(".config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Qt reads the user's videos folder from this file, found through XDG_CONFIG_HOME, and
        // puts the home directory in place of $HOME. Both variables must therefore point into the
        // temporary folder. The name has a space and an accent, so the path must survive both.
        dirs.write("XDG_VIDEOS_DIR=\"$HOME/Mis vídeos\"\n");
        dirs.close();
        const QString folder = home.filePath("Mis vídeos");

        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        QTest::mouseClick(form.CheckBox8, Qt::LeftButton, {}, QPoint(5, 8));
        QStringList paths;
        // Two short runs can start within the same second and would then get the same name. The
        // pattern below allows for this with an optional -2 before the extension, and the two
        // paths must differ in either case.
        for (int run = 0; run < 2; ++run) {
            ModalDriver user(PickFile(video_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
            const QString status = form.Label4->toolTip();
            QVERIFY2(status.startsWith("Fin del vídeo: 40 fotogramas\nGrabación: " + folder + "/ostrevim-"),
                     qPrintable(status));
            paths << status.section("Grabación: ", 1);
        }
        QVERIFY(paths[0] != paths[1]);
        for (const QString& path : paths) {
            QVERIFY(QRegularExpression(R"(/ostrevim-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d(-2)?\.avi$)").match(path).hasMatch());
            QCOMPARE(CountFrames(path), 40);
        }

        // A file where the folder should be.
        QVERIFY(QDir(folder).removeRecursively());
        // The folder with the recordings has been removed, and a plain file now takes its name, so
        // it cannot be created again.
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        std::ostringstream errors;
        std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
        {
            ModalDriver user(PickFile(video_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
        }
        std::cerr.rdbuf(old);
        const QStringList status = form.Label4->toolTip().split('\n');
        // The name holds the time at which the run started, which the test cannot know exactly, so
        // only the beginning and the end of the line are compared.
        QVERIFY2(status[0].startsWith(folder + "/ostrevim-") &&
                     status[0].endsWith(".avi: no se puede crear su carpeta: en su lugar hay un archivo"),
                 qPrintable(status[0]));
        QCOMPARE(status[1], QString("Sin grabación: la captura se ha detenido"));
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    // A recording that cannot be written stops the run at once and says why.
    void unwritableRecordingStopsTheRun()
    {
        // The recording's path goes through this plain file as if it were a folder, so creating
        // the folder must fail whatever rights the user has.
        QFile plain(dir_.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        ProgramOptions options;
        options.record = dir_.filePath("plain/run.avi").toStdString();
        FrameWatch watch;
        TForm1 form(watch.Handler(), options);
        form.show();
        ClickVideo(form);
        std::ostringstream errors;
        std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
        {
            ModalDriver user(PickFile(longVideo_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
        }
        std::cerr.rdbuf(old);
        // The first frame is still handled, since the recording is only needed once there is a
        // picture to write. The run then stops instead of going through the 400 frames without a
        // recording.
        QCOMPARE(watch.processed, 1);
        QCOMPARE(form.Label4->toolTip(), dir_.filePath("plain/run.avi") +
                                             ": no se puede crear su carpeta: en su lugar hay un archivo\n"
                                             "Sin grabación: la captura se ha detenido");
        // Standard error gets the reason alone, after the program's name. The second line, about
        // the stopped capture, is only for the window.
        QCOMPARE(QString::fromStdString(errors.str()), "ostrevim: " + dir_.filePath("plain/run.avi") +
                                                           ": no se puede crear su carpeta: en su lugar hay un archivo\n");
        QVERIFY(!FileIsOpen(longVideo_.toStdString()));
    }

    void controlsWorkDuringARun()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        // It starts as true so that the check below fails if the handler never gets to the second
        // frame.
        bool inputViewAfterFrame2 = true;
        watch.afterFrame = [&](int n) {
            if (n == 2) {
                // The input view is looked for before the click on CheckBox1 is handed over, which
                // proves that it was not open from the start and that the click opened it.
                inputViewAfterFrame2 = ViewWindow(kInputView) != nullptr;
                Later([&] { QTest::mouseClick(form.CheckBox1, Qt::LeftButton, {}, QPoint(5, 8)); });
            }
            if (n == 5)
                Later([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); });
        };
        ModalDriver user(PickFile(longVideo_));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QVERIFY(!inputViewAfterFrame2);
        QVERIFY(ViewWindow(kInputView));  // switched on mid-run: shown from the next frame
        // The same button starts and stops. A press treated as a start would open a second file
        // dialog inside the first run, which the dialog count below would show.
        QCOMPARE(watch.processed, 5);     // the second press ended the run, no nested one
        QCOMPARE(user.fileDialogs, 1);
        QCOMPARE(form.Button2->text(), QString("COMENZAR"));
        QVERIFY(!FileIsOpen(longVideo_.toStdString()));
    }

    void exceptionInAHandlerIsShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("text");
        QTest::newRow("std::exception") << true << "fallo de prueba";
        QTest::newRow("anything else") << false << QString();
    }

    void exceptionInAHandlerIsShownAndTheProgramGoesOn()
    {
        QFETCH(bool, standard);
        QFETCH(QString, text);
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        watch.afterFrame = [&](int n) {
            if (n == 2) {
                if (standard)
                    throw std::runtime_error(text.toStdString());
                // An int carries no text of its own, so the box is expected to appear with an
                // empty message. The row's text is empty for that reason.
                throw 7;
            }
        };
        ModalDriver user(PickFile(video_));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(user.messages, QStringList{text});
        QVERIFY(!form.Running());
        QCOMPARE(form.Button2->text(), QString("COMENZAR"));
        QVERIFY(!FileIsOpen(video_.toStdString()));

        // The handler has to be cleared and the count set back, or the second run would throw at
        // its second frame as well. The same driver is still alive and answers the second file
        // dialog.
        watch.afterFrame = {};
        watch.processed = 0;
        QTest::mouseClick(form.Button2, Qt::LeftButton);  // goes on: a new run works
        QCOMPARE(watch.processed, 40);
    }

    void statusLineNamesTheMarkerFolder_data()
    {
        QTest::addColumn<bool>("inWorkingDirectory");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("origin");
        // The origin is both the expected answer and, further down, the choice of which lines to
        // compare.
        QTest::newRow("working directory") << true << false << "working directory";
        QTest::newRow("--markers") << false << true << "--markers";
        QTest::newRow("neither: the source tree's") << false << false << "source tree";
    }

    void statusLineNamesTheMarkerFolder()
    {
        QFETCH(bool, inWorkingDirectory);
        QFETCH(bool, requested);
        QFETCH(QString, origin);
        QTemporaryDir markers;
        // There are three patterns but only one replacement picture, written below. Only the first
        // marker is complete, which gives 1 of 3 and names the two other replacements as failing.
        for (const char* file : {"pat1.png", "pat2.png", "pat3.png"})
            cv::imwrite(markers.filePath(file).toStdString(), cv::Mat(200, 200, CV_8UC1, cv::Scalar(90)));
        cv::imwrite(markers.filePath("virtual1.bmp").toStdString(), cv::Mat(30, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
        ProgramOptions options;
        if (requested)
            options.markers = markers.path().toStdString();
        if (inWorkingDirectory)
            QVERIFY(QDir::setCurrent(markers.path()));
        std::ostringstream errors;
        std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
        TForm1 form({}, options);
        // The messages are caught to keep them out of the test's output. This test does not look
        // at them.
        std::cerr.rdbuf(old);
        QVERIFY(QDir::setCurrent(dir_.path()));

        QCOMPARE(QString::fromStdString(form.MarkerFolderUsed().origin), origin);
        const QStringList lines = form.Label4->toolTip().split('\n');
        QCOMPARE(lines.size(), 2);
        if (origin == "source tree") {
            // For the source tree only the count is compared, because the folder's path depends on
            // where the sources lie.
            QCOMPARE(lines[1], QString("3 de 3 marcadores utilizables"));
        } else {
            // The temporary folder may be reached through a symbolic link, so the expected path is
            // resolved before it is compared.
            QCOMPARE(lines[0], "Marcadores: " + QDir(markers.path()).canonicalPath());
            QCOMPARE(lines[1], QString("1 de 3 marcadores utilizables; fallan: virtual2.jpg, virtual3.bmp"));
        }
        QVERIFY(form.Label4->text().startsWith("Marcadores: "));
    }

    void statusLineFollowsARun()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        QString afterFirstFrame;
        watch.afterFrame = [&](int n) {
            if (n == 2)
                afterFirstFrame = form.Label4->text();
        };
        {
            ModalDriver user(PickFile(video_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
        }
        QCOMPARE(afterFirstFrame, QString("Fotograma 1 de 40\nMarcadores en la imagen: ninguno"));
        // At the end the second line goes back from the markers seen in the picture to the number
        // of usable ones.
        QCOMPARE(form.Label4->text(), QString("Fin del vídeo: 40 fotogramas\n3 de 3 marcadores utilizables"));

        watch.processed = 0;
        watch.afterFrame = [&](int n) {
            if (n == 3)
                Later([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); });
        };
        ModalDriver user(PickFile(longVideo_));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(form.Label4->text().section('\n', 0, 0), QString("Detenido: 3 fotogramas"));
    }

    // Each run hands every frame one tracker of its own, made at the run's
    // start for the video's frame rate; markers held by following them are
    // counted apart on the status line.
    void runKeepsOneTrackerAndCountsHeldMarkersApart()
    {
        // The handler is needed to build the form, yet it also has to read the form's label. It
        // gets there through this pointer, which is set before the first run, and no frame is
        // handled earlier.
        TForm1* shown = nullptr;
        std::vector<SteadyTracker*> trackers;
        std::vector<bool> freshAtStart;
        QString afterFirstFrame;
        const FrameHandler handler = [&](const cv::Mat&, SteadyTracker* steady) {
            // Both runs have 40 frames, so the list's size is 0 or 40 at a run's first frame. This
            // works only because the tracker is added to the list after the test.
            if (trackers.size() % 40 == 0) {  // a run's first frame
                freshAtStart.push_back(steady && steady->markers.empty() && steady->frameRate == 25.0);
                // The marker is left in the tracker on purpose. If the second run were given the
                // same tracker, its list would not be empty and the second entry would be false.
                // Comparing addresses would not do, since a new tracker may be placed where the
                // old one was.
                if (steady)
                    steady->markers.push_back({});  // what a frame leaves for the next
            }
            trackers.push_back(steady);
            if (trackers.size() == 2)
                afterFirstFrame = shown->Label4->text();
            FrameOutcome outcome;
            // The markers are given as 3, 2, 1, with 2 as the held one. The status line has to
            // sort the matched ones to "1, 3" and put 2 in brackets.
            outcome.paints = {{3, {}, false, 0}, {2, {}, true, -1}, {1, {}, false, 1}};
            return outcome;
        };
        TForm1 form(handler);
        shown = &form;
        form.show();
        ClickVideo(form);
        for (int run = 0; run < 2; ++run) {
            ModalDriver user(PickFile(video_));
            QTest::mouseClick(form.Button2, Qt::LeftButton);
        }
        QCOMPARE(trackers.size(), size_t(80));
        QCOMPARE(freshAtStart, (std::vector<bool>{true, true}));  // each run starts afresh
        // The 40 calls of the first run must get the same pointer. A tracker made for each frame
        // could not carry anything from one frame to the next.
        QVERIFY(std::all_of(trackers.begin(), trackers.begin() + 40, [&](SteadyTracker* t) { return t == trackers[0]; }));
        QCOMPARE(afterFirstFrame, QString("Fotograma 1 de 40\nMarcadores en la imagen: 1, 3 (2 seguido)"));
    }

    void heldMarkersReadAsFollowed_data()
    {
        QTest::addColumn<QList<int>>("matched");
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<QString>("line");
        QTest::newRow("one held") << QList<int>{1, 3} << QList<int>{2} << "1, 3 (2 seguido)";
        // Marker 1 is both matched and held and must be named only once, as matched. That leaves 2
        // and 3 as held, with the plural word.
        QTest::newRow("matched and held") << QList<int>{1} << QList<int>{1, 2, 3} << "1 (2, 3 seguidos)";
        QTest::newRow("only held") << QList<int>{} << QList<int>{2} << "2 seguido";
        QTest::newRow("none") << QList<int>{} << QList<int>{} << "ninguno";
    }

    void heldMarkersReadAsFollowed()
    {
        QFETCH(QList<int>, matched);
        QFETCH(QList<int>, held);
        QFETCH(QString, line);
        RunProgress progress;
        progress.framesProcessed = 5;
        const QStringList status = RunStatus(progress, 0.0, std::vector<int>(matched.begin(), matched.end()),
                                             std::vector<int>(held.begin(), held.end()));
        // The second line of the status is the one about markers. RunStatus is called directly
        // here, so the wording is checked without a run or a window.
        QCOMPARE(status.at(1), "Marcadores en la imagen: " + line);
    }

    void viewsOpenBesideTheWindowAtPictureSize()
    {
        // Views left by earlier tests would keep their old places. Deleting them makes this run
        // open all four anew; a view that does not exist gives null, which delete accepts.
        for (const char* title : {kInputView, kGreyView, kBinaryView, kResultView})
            delete ViewWindow(title);  // as if closed: each opens anew and is placed
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        // CheckBox4 is ticked from the start, so with these three all four views are on.
        for (QCheckBox* box : {form.CheckBox1, form.CheckBox2, form.CheckBox3})
            box->setChecked(true);
        ModalDriver user(PickFile(video_));
        QTest::mouseClick(form.Button2, Qt::LeftButton);

        // The list starts with the form and grows by each view once it has been checked, so every
        // pair of windows is compared once.
        QVector<QRect> taken{form.frameGeometry()};
        const QRect screen = form.screen()->availableGeometry();
        for (const char* title : {kResultView, kInputView, kGreyView, kBinaryView}) {
            QWidget* view = ViewWindow(title);
            QVERIFY(view);
            QCOMPARE(view->findChild<QGraphicsView*>()->size(), QSize(160, 120));  // the video's frames
            QVERIFY(screen.contains(view->frameGeometry()));
            for (const QRect& other : taken)
                QVERIFY2(!view->frameGeometry().intersects(other), title);
            taken.append(view->frameGeometry());
        }
        // QRect::right() is the last pixel inside the rectangle. With the form at 157 and 350 wide
        // it is 506, so the view starts at 513 and leaves 6 free pixels between the two.
        QCOMPARE(ViewWindow(kResultView)->pos(), QPoint(form.frameGeometry().right() + 7, form.y()));
    }

    // Last: it runs the application's event loop to its end.
    void closingTheWindowDuringARunQuitsCleanly()
    {
        FrameWatch watch;
        ProgramOptions options;
        options.record = dir_.filePath("closed.avi").toStdString();
        // The form is deleted by hand at the end, because the checks still read it after it has
        // been closed.
        auto* form = new TForm1(watch.Handler(), options);
        form->show();
        ClickVideo(*form);
        bool runningAtClose = false;
        watch.afterFrame = [&](int n) {
            if (n == 3) {
                runningAtClose = form->Running();
                // The close is handed to Later, so the window closes while the run is still on but
                // not from inside the frame handler.
                Later([&] { form->close(); });
            }
        };
        ModalDriver user(PickFile(longVideo_));
        // The press is queued before the event loop starts, so the run takes place inside exec.
        // Closing the window must then end the run as well as the loop, or this test would never
        // return.
        Later([&] { QTest::mouseClick(form->Button2, Qt::LeftButton); });
        const int exitCode = QApplication::exec();
        QCOMPARE(exitCode, 0);
        QVERIFY(runningAtClose);
        QCOMPARE(watch.processed, 3);
        QVERIFY(!form->isVisible());
        QVERIFY(!form->Running());
        QVERIFY(user.messages.isEmpty());
        QVERIFY(!FileIsOpen(longVideo_.toStdString()));
        QVERIFY(!FileIsOpen(options.record));
        QCOMPARE(CountFrames(dir_.filePath("closed.avi")), 3);  // the recording closed whole
        delete form;
    }
};

// This is written out instead of using QTEST_MAIN so that the tests run under the program's own
// Application class. It has to be created before any widget and outlive them all. The result is 0
// only when no test failed.
int main(int argc, char** argv)
{
    Application application(argc, argv);
    ControlWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "control_window_test.moc"
