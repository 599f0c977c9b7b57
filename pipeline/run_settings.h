#pragma once

namespace ostrevim {

// The user's choices, asked at the moment of use and never copied. The
// control window fills the table in; until then each query answers its
// initial value.
struct RunSettings {
    int (*sourceChoice)();   // 0 = camera, anything else = video file
    bool (*showInput)();
    bool (*showGrey)();
    bool (*showBinary)();
    bool (*showResult)();
    bool (*adaptive)();      // local-light binarisation and matching; off by default
    bool (*steady)();        // steady paint over time; off by default
};

// The program-wide table.
RunSettings& Settings();

// Puts the initial answers back (camera; only the result view on; adaptive
// and steady off).
void ResetSettings();

}  // namespace ostrevim
