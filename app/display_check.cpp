/*
 * Detects in two stages that a window cannot open. MissingDisplay judges from the environment
 * values before Qt starts; ExitWhenNoDisplay then covers the start itself by installing
 * HoldMessage as Qt's message handler. The guard and the handler share the held messages and the
 * previous handler through file-level variables, so only one guard may live at a time.
 */
#include "display_check.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace ostrevim {
namespace {

bool Set(const char* variable) { return variable && *variable; }

// The platform names Qt tries, in order, without their arguments ("xcb:x=1").
QStringList PlatformNames(const char* platform)
{
    // Splitting an empty string still yields one empty entry, so there is at least one name, and
    // the empty name stands for Qt's default. "xcb:x=1;wayland" gives "xcb" and "wayland".
    QStringList names;
    for (const QString& entry : QString::fromLocal8Bit(Set(platform) ? platform : "").split(';'))
        names << entry.section(':', 0, 0).trimmed();
    return names;
}

struct HeldMessage {
    QtMsgType type;
    QString text;
};

std::vector<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;

// Why Qt's platform could not start, from the display variables.
std::string DisplayOutOfReach()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string why = "no display could be opened";
    if (Set(x11))
        why += std::string(" (DISPLAY=") + x11 + ")";
    if (Set(wayland))
        why += std::string(" (WAYLAND_DISPLAY=") + wayland + ")";
    return why;
}

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtFatalMsg) {
        held.push_back({type, text});
        return;
    }
    // Qt would abort next, with advice to reinstall it.
    const std::string message = text.contains("platform plugin")
                                    ? NoDisplayMessage(DisplayOutOfReach())
                                    : "ostrevim: " + text.toLocal8Bit().toStdString() + "\n";
    // _exit runs no destructors and does not flush stdio, hence the explicit flush before it.
    // Messages held so far are dropped with the process.
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    _exit(kExitNoDisplay);
}

}  // namespace

std::optional<std::string> MissingDisplay(const char* platform, const char* x11Display, const char* waylandDisplay)
{
    // A display is reported missing only when no name in the list could do without it:
    // "xcb;offscreen" without DISPLAY returns nothing, because offscreen may still start.
    for (const QString& name : PlatformNames(platform)) {
        // Qt's default is the X platform, or Wayland in a Wayland session.
        const bool withoutDisplay = name.isEmpty() ? !Set(x11Display) && !Set(waylandDisplay)
                                                   : name == "xcb" && !Set(x11Display);
        if (!withoutDisplay)
            return std::nullopt;  // a platform that may start: Qt is left to try
    }
    if (Set(platform))
        return std::string("DISPLAY is not set (QT_QPA_PLATFORM=") + platform + ")";
    return std::string("neither DISPLAY nor WAYLAND_DISPLAY is set");
}

std::string NoDisplayMessage(const std::string& why)
{
    return "ostrevim: the window needs a display, and " + why +
           ".\n"
           "Start it in a desktop session, or process a video without a window with the batch tool:\n"
           "  ostrevim-batch --output out/result.avi --detections out/detections.jsonl VIDEO\n"
           "(see ostrevim-batch --help, or man ostrevim-batch)\n";
}

ExitWhenNoDisplay::ExitWhenNoDisplay() { previousHandler = qInstallMessageHandler(HoldMessage); }

ExitWhenNoDisplay::~ExitWhenNoDisplay()
{
    // The old handler goes back first. Otherwise the messages passed on below would land in held
    // again while the loop is walking it.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context;
        qt_message_output(message.type, context, message.text);
    }
    held.clear();
}

}  // namespace ostrevim
