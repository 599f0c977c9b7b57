#pragma once

#include <optional>
#include <string>

namespace ostrevim {

constexpr int kExitNoDisplay = 1;

// Why the window cannot open for want of a display ("DISPLAY is not set"),
// or nothing when Qt may try. Looks at the environment only: the platform Qt
// takes (platform is QT_QPA_PLATFORM, null or empty for Qt's default) and
// the display variables (null when unset).
std::optional<std::string> MissingDisplay(const char* platform, const char* x11Display, const char* waylandDisplay);

// What is said on standard error when the window cannot open for want of a
// display: why, and how to run the batch tool instead.
std::string NoDisplayMessage(const std::string& why);

// While it lives, Qt failing to start its platform (a display set but out of
// reach) ends the program with NoDisplayMessage and kExitNoDisplay instead of
// Qt's own abort. Qt's console messages are held back meanwhile and passed
// on when it ends. Wrap the making of the application object in it.
class ExitWhenNoDisplay {
public:
    ExitWhenNoDisplay();
    ~ExitWhenNoDisplay();
    ExitWhenNoDisplay(const ExitWhenNoDisplay&) = delete;
    ExitWhenNoDisplay& operator=(const ExitWhenNoDisplay&) = delete;
};

}  // namespace ostrevim
