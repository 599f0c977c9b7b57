/*
 * Loads the marker set for a batch mode and tells the user what in it cannot be used. The patterns
 * land in the shared Markers(), which the slot helpers read, so they make sense only after
 * loading. The caller gets back the folder and whether to go on; when the set is needed just for
 * labels, missing patterns are mentioned but do not stop the run.
 */
#include "batch_markers.h"

#include "gif_frames.h"
#include "markers/marker_set.h"
#include "output_paths.h"

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

std::string ShownPath(const MarkerFolder& folder)
{
    std::error_code error;
    const fs::path absolute = folder.path.empty() ? fs::current_path(error) : fs::absolute(folder.path, error);
    if (error)
        return folder.path.empty() ? "." : folder.path;
    // Only the text is tidied, links are not followed: /data/./sets/ becomes /data/sets/, then
    // loses its last slash. The length test keeps the root "/" whole.
    std::string shown = absolute.lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return shown;
}

// Numbers count from 1, as in pat1.png, while the vector counts from 0.
std::vector<int> SlotsWithoutPattern()
{
    std::vector<int> slots;
    for (int slot = 1; slot <= Markers().SlotCount(); ++slot)
        if (Markers().slots[slot - 1].pattern.empty())
            slots.push_back(slot);
    return slots;
}

std::string SlotList(const std::vector<int>& slots)
{
    std::string text;
    for (const int slot : slots)
        text += (text.empty() ? "" : ", ") + std::to_string(slot);
    return text;
}

}  // namespace

std::string ShowMarkerFolder(const MarkerFolder& folder) { return ShownPath(folder) + " (" + folder.origin + ")"; }

bool LoadBatchMarkers(const std::string& requested, MarkerUse use, std::ostream& err, MarkerFolder* used)
{
    *used = FindMarkerFolder(requested);
    // With an error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing.
    std::error_code error;
    if (!requested.empty() && !fs::is_directory(requested, error)) {
        // A mistyped folder would otherwise run the whole input matching nothing.
        Failure(err) << requested << (fs::exists(requested, error) ? ": is not a folder" : ": no such marker folder")
                     << "\n";
        return false;
    }
    LoadMarkerSet(used->path, ReadGifFrames);
    const std::vector<int> missing = SlotsWithoutPattern();
    if (use == MarkerUse::LabelsOnly) {
        if (missing.size() == Markers().slots.size())
            err << "no usable marker pattern in " << ShowMarkerFolder(*used) << ": the contact sheet has no slot labels\n";
        else if (!missing.empty())
            err << "no usable pattern for slot " << SlotList(missing) << " in " << ShowMarkerFolder(*used)
                << ": the contact sheet never labels it\n";
        return true;
    }
    err << DescribeLoadProblems(Markers()) << DescribeLookAlikes(Markers());
    // A few missing patterns are only reported; none at all ends the run.
    if (missing.size() == Markers().slots.size()) {
        Failure(err) << "no usable marker pattern in " << ShowMarkerFolder(*used)
                     << "; give the folder of pat1.png, pat2.png and pat3.png with --markers DIR\n";
        return false;
    }
    return true;
}

}  // namespace ostrevim
