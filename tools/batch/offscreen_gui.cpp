/*
 * Gives the process an offscreen Qt application for the object's lifetime and puts the previous
 * message handler back afterwards. Only fatal messages still reach stderr.
 */
#include "offscreen_gui.h"

#include <QGuiApplication>

#include <cstdio>

namespace ostrevim {
namespace {

// QGuiApplication keeps using argc and argv after construction, so these strings are static and
// the array is a member.
char kProgram[] = "ostrevim-batch";
char kPlatformOption[] = "-platform";
char kOffscreen[] = "offscreen";

void DropMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "ostrevim-batch: %s\n", qPrintable(message));
}

}  // namespace

OffscreenGui::OffscreenGui()
    : argv_{kProgram, kPlatformOption, kOffscreen, nullptr}, previousHandler_(qInstallMessageHandler(DropMessages))
{
    if (!QGuiApplication::instance())
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

OffscreenGui::~OffscreenGui()
{
    // The application goes first, so that messages from its shutdown still meet DropMessages.
    app_.reset();
    qInstallMessageHandler(previousHandler_);
}

}  // namespace ostrevim
