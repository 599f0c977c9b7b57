#pragma once

#include <QApplication>
#include <QTranslator>

namespace ostrevim {

// The application object: Qt's own texts (file dialog, buttons) in Spanish;
// an exception escaping an event handler is shown with ShowCurrentException
// and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator spanish_;
};

// Shows the exception being handled in a modal box with its text; one that
// is not a std::exception has an empty text. Without an application object
// (its making failed) the text goes to standard error. Call only inside a
// catch block.
void ShowCurrentException();

// The exception being handled in a few words: OpenCV's message without its
// source file and line, the text of any other std::exception. Call only
// inside a catch block.
QString ShortExceptionText();

}  // namespace ostrevim
