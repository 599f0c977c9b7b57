#pragma once

#include "capture_run.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace ostrevim {

// What the window program was asked for on its command line. With no
// arguments everything is as the window starts by design.
struct ProgramOptions {
    std::string markers;      // --markers DIR; empty: the usual search
    bool adaptive = false;    // --adaptive: "Umbral adaptativo" ticked at start
    bool realtime = false;    // --realtime: "Velocidad real" ticked at start
    bool steady = false;      // --steady: "Estabilizar" ticked at start
    CameraRequest camera;     // --camera N, --camera-size WxH
    bool printStatus = false; // --print-status: the status line also on standard output
    std::string record;       // --record FILE: "Grabar" ticked, recordings named after FILE; empty: off,
                              // the user's videos folder when ticked
};

// Reads the arguments into options. Answers --help and --version on out and
// bad arguments on err (a --markers folder that does not exist among them);
// then gives the exit status (0 and 2) with which the program ends at once.
// Nothing when the window is to open.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, ProgramOptions& options, std::ostream& out,
                                    std::ostream& err);

}  // namespace ostrevim
