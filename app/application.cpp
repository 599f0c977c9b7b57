#include "application.h"

#include <QMessageBox>

#include <exception>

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

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

void ShowCurrentException()
{
    // No title of our own: the box carries the platform's default one.
    QMessageBox box(QMessageBox::Critical, QString(), CurrentExceptionText(), QMessageBox::Ok);
    box.exec();
}

}  // namespace ostrevim
