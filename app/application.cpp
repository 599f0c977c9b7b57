#include "application.h"

#include <QLibraryInfo>
#include <QMessageBox>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>

namespace ostrevim {
namespace {

QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QString();
    }
}

// The program draws no OpenGL, so Qt's X platform is kept from setting up
// GLX (Mesa's set-up there allocates for good, and some drivers misbehave
// headless). A setting of the user's own is left alone. Runs before the
// application object exists, which is when Qt reads it.
int& WithoutOpenGl(int& argc)
{
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    return argc;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(WithoutOpenGl(argc), argv)
{
    // OpenCV hands FFmpeg's log level on from this variable: FFmpeg's own
    // lines ("moov atom not found") would stand beside the program's one
    // message about a video it cannot open. A level set for debugging is kept.
    setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    // Debian's qttranslations5-l10n; without it Qt's texts stay English.
    if (spanish_.load("qt_es", QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        installTranslator(&spanish_);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

QString ShortExceptionText()
{
    try {
        throw;
    } catch (const cv::Exception& e) {
        return QString::fromLocal8Bit(e.err.c_str());
    } catch (const std::bad_alloc&) {
        return "no hay memoria suficiente";
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QString();
    }
}

void ShowCurrentException()
{
    const QString text = CurrentExceptionText();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::cerr << "ostrevim: " << (text.isEmpty() ? QString("unknown error") : text).toLocal8Bit().constData()
                  << '\n';
        return;
    }
    // No title of our own: the box carries the platform's default one.
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok);
    box.exec();
}

}  // namespace ostrevim
