/*
 * Lets tests operate Qt dialogs and windows without a user. A short repeating timer looks for the
 * active modal box and answers it, so a call that blocks on a dialog can return; the closure made
 * by PickFile has the shape that poll expects for file dialogs. The other helpers count processed
 * frames, queue actions on the event loop, and look up open files and windows.
 */
#include "qt_test_support.h"

#include "frame_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QWidget>
#include <QtTest>

#include <filesystem>

namespace ostrevim {

ModalDriver::ModalDriver(std::function<void(QFileDialog*)> onFileDialog) : onFileDialog_(std::move(onFileDialog))
{
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    // A dialog's nested event loop delivers timer events too, so a box that blocks its caller
    // still gets answered.
    timer_.start(5);
}

void ModalDriver::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        ++fileDialogs;
        if (onFileDialog_)
            onFileDialog_(dialog);
        else
            dialog->reject();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages << box->text();
        if (onMessage)
            onMessage();
        box->button(QMessageBox::Ok)->click();
    }
}

FrameHandler FrameWatch::Handler()
{
    // Captures this, so the FrameWatch must outlive the handler. The count rises first: afterFrame
    // gets 1 for the first frame.
    return [this](const cv::Mat& frame, SteadyTracker* steady) {
        FrameOutcome outcome = ProcessFrameOutcome(frame, steady);
        ++processed;
        if (afterFrame)
            afterFrame(processed);
        return outcome;
    };
}

void Later(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

void ClickVideo(TForm1& form)
{
    auto* video = form.RadioGroup1->findChild<QRadioButton*>("RadioGroup1Item1");
    QTest::mouseClick(video, Qt::LeftButton);
}

std::function<void(QFileDialog*)> PickFile(const QString& path)
{
    return [path](QFileDialog* dialog) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed, as a user would: selectFile leaves a focused name field alone.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            qFatal("the file dialog has no name field");
        // Typing into the focused field drops the file still selected in the
        // list from the last time; headless, the field may not have the focus
        // yet, and that file would win over the typed one.
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
            if (view->selectionModel())
                view->selectionModel()->clearSelection();
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();  // public there, protected in QFileDialog
    };
}

bool FileIsOpen(const std::string& path)
{
    namespace fs = std::filesystem;
    // The links in /proc/self/fd hold resolved absolute paths, so the target is resolved too; the
    // weak form also accepts a path that does not exist.
    const fs::path target = fs::weakly_canonical(path);
    std::error_code error;
    // If the directory cannot be opened, the loop has no turns and the answer is false.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == target)
            return true;
    }
    return false;
}

QWidget* ViewWindow(const char* title)
{
    // Hidden windows count too; with equal titles the first one listed wins.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == QLatin1String(title))
            return widget;
    return nullptr;
}

}  // namespace ostrevim
