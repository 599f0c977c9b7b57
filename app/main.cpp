#include "Unit1.h"
#include "application.h"
#include "command_line.h"
#include "display_check.h"
#include "kept_memory.h"

#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
    ostrevim::KeepFreedMemory();
    // Answered before any window or display is needed.
    ostrevim::ProgramOptions options;
    if (const auto exitStatus = ostrevim::ParseCommandLine(argc, argv, options, std::cout, std::cerr))
        return *exitStatus;
    // Said plainly here rather than by Qt's abort.
    if (const auto why = ostrevim::MissingDisplay(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                                  std::getenv("WAYLAND_DISPLAY"))) {
        std::cerr << ostrevim::NoDisplayMessage(*why);
        return ostrevim::kExitNoDisplay;
    }

    std::unique_ptr<ostrevim::Application> application;
    try {
        // Made before any view window, so OpenCV's windows share it.
        {
            const ostrevim::ExitWhenNoDisplay noDisplay;
            application = std::make_unique<ostrevim::Application>(argc, argv);
        }
        ostrevim::TForm1 form({}, options);
        form.show();
        application->exec();
    } catch (...) {
        ostrevim::ShowCurrentException();
    }
    return 0;
}
