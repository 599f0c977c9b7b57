/*
 * Holds one mutable table of query functions; a reset overwrites it in place, so references handed
 * out earlier stay valid.
 */
#include "run_settings.h"

namespace ostrevim {
namespace {

int InitialSource() { return 0; }
bool Off() { return false; }
bool On() { return true; }

constexpr RunSettings kInitial{InitialSource, Off, Off, Off, On, Off, Off};

}  // namespace

RunSettings& Settings()
{
    static RunSettings table = kInitial;
    return table;
}

void ResetSettings() { Settings() = kInitial; }

}  // namespace ostrevim
