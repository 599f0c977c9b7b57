#pragma once

namespace ostrevim {

// The user's five choices, asked at the moment of use and never copied. The
// control window fills the table in; until then each query answers its
// initial value.
struct RunSettings {
    int (*sourceChoice)();   // 0 = camera, anything else = video file
    bool (*showInput)();
    bool (*showGrey)();
    bool (*showBinary)();
    bool (*showResult)();
};

// The program-wide table.
RunSettings& Settings();

// Puts the initial answers back (camera; only the result view on).
void ResetSettings();

}  // namespace ostrevim
