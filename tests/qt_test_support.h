#pragma once

#include "Unit1.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>

class QFileDialog;
class QWidget;

namespace ostrevim {

// Stands in for the user at every modal box while it lives: a file dialog is
// handed to onFileDialog (which accepts or cancels it), a message box has its
// text recorded and is closed with OK. Polls, so it also serves boxes opened
// inside a running capture loop.
class ModalDriver : public QObject {
public:
    explicit ModalDriver(std::function<void(QFileDialog*)> onFileDialog = {});

    QStringList messages;
    int fileDialogs = 0;
    // Called while a message box is up, before it is closed.
    std::function<void()> onMessage;

private:
    void Poll();

    std::function<void(QFileDialog*)> onFileDialog_;
    QTimer timer_;
};

// Counts the frames of a run and lets a test act after one of them.
struct FrameWatch {
    int processed = 0;
    std::function<void(int frameNumber)> afterFrame;

    // ProcessFrame, then the count and afterFrame; gives back the outcome.
    FrameHandler Handler();
};

// Runs action on the next turn of the event loop: inside a capture run that
// is the next key wait, as for the user's own clicks.
void Later(std::function<void()> action);

// Clicks "Vídeo" in the window's source choice.
void ClickVideo(TForm1& form);

// Accepts a file dialog with path typed in; cancels it when path is empty.
std::function<void(QFileDialog*)> PickFile(const QString& path);

// True when the process holds the file open (Linux: /proc/self/fd).
bool FileIsOpen(const std::string& path);

// The view window of that title, or null when it was never opened.
QWidget* ViewWindow(const char* title);

}  // namespace ostrevim
