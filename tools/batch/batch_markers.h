#pragma once

#include "markers/marker_folder.h"

#include <ostream>
#include <string>

namespace ostrevim {

// What a mode needs of the marker set.
enum class MarkerUse {
    Required,    // runs and print sheets: at least one usable pattern, every unusable file named
    LabelsOnly,  // pattern extraction: the set only labels the contact sheet
};

// Finds the marker folder (--markers DIR, else the shared search) and loads
// the set from it. Returns false, having said why on err, when the set
// cannot serve: a --markers folder that does not exist, or, when required,
// no usable pattern at all.
bool LoadBatchMarkers(const std::string& requested, MarkerUse use, std::ostream& err, MarkerFolder* used);

// The folder as shown to the user: an absolute path and why it was chosen.
std::string ShowMarkerFolder(const MarkerFolder& folder);

}  // namespace ostrevim
