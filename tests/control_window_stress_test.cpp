// The control window handled roughly: switches flipped on every frame, the
// start button pressed again and again, the window closed with its file
// dialog open.
#include "Unit1.h"
#include "application.h"
#include "frame_driver.h"
#include "qt_test_support.h"
#include "test_video.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace ostrevim;

namespace {

constexpr int kFrames = 40;

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 8)); }

}  // namespace

class ControlWindowStressTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString video_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(dir_.path()));  // no marker files: every slot empty, the run still goes
        video_ = dir_.filePath("forty.avi");
        QVERIFY(WriteTestVideo(video_.toStdString(), kFrames));
    }

    void switchesFlippedOnEveryFrame()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        QCheckBox* switches[] = {form.CheckBox1, form.CheckBox2, form.CheckBox3, form.CheckBox4};
        watch.afterFrame = [&](int) {
            Later([&] {
                for (QCheckBox* box : switches)
                    Click(box);
            });
        };
        ModalDriver user(PickFile(video_));
        Click(form.Button2);
        QCOMPARE(watch.processed, kFrames);
        QVERIFY(user.messages.isEmpty());
        for (const char* view : {kInputView, kGreyView, kBinaryView, kResultView})
            QVERIFY2(ViewWindow(view), view);  // every view was on for some frame
        QVERIFY(!form.Running());
        QVERIFY(!FileIsOpen(video_.toStdString()));
    }

    void startPressedAgainAndAgain()
    {
        FrameWatch watch;
        TForm1 form(watch.Handler());
        form.show();
        ClickVideo(form);
        // Each run gets a burst of presses after its second frame: the first
        // ends it, the rest find it ending and start nothing.
        watch.afterFrame = [&](int n) {
            if (n % 2 == 0)
                Later([&] {
                    for (int i = 0; i < 4; ++i)
                        Click(form.Button2);
                });
        };
        ModalDriver user(PickFile(video_));
        for (int run = 1; run <= 5; ++run) {
            Click(form.Button2);
            QCOMPARE(watch.processed, 2 * run);
            QCOMPARE(user.fileDialogs, run);
            QVERIFY(!form.Running());
            QCOMPARE(form.Button2->text(), QString(kStartCaption));
            QVERIFY(!FileIsOpen(video_.toStdString()));
        }
        QVERIFY(user.messages.isEmpty());
    }

    // Last: it runs the application's event loop to its end.
    void closedWhileTheFileDialogIsOpen()
    {
        FrameWatch watch;
        auto* form = new TForm1(watch.Handler());
        form->show();
        ClickVideo(*form);
        const auto pick = PickFile(video_);
        ModalDriver user([&](QFileDialog* dialog) {
            form->close();
            pick(dialog);
        });
        Later([&] { Click(form->Button2); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(user.fileDialogs, 1);
        QVERIFY(watch.processed <= 1);  // the close ends the run at its first key wait
        QVERIFY(!form->isVisible());
        QVERIFY(!form->Running());
        QVERIFY(user.messages.isEmpty());
        QVERIFY(!FileIsOpen(video_.toStdString()));
        delete form;
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    ControlWindowStressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "control_window_stress_test.moc"
