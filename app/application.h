#pragma once

#include <QApplication>

namespace ostrevim {

// The application object: an exception escaping an event handler is shown
// with ShowCurrentException and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the exception being handled in a modal box with its text; one that
// is not a std::exception has an empty text. Call only inside a catch block.
void ShowCurrentException();

}  // namespace ostrevim
