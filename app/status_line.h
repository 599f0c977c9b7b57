#pragma once

#include "capture_run.h"
#include "markers/marker_set.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace ostrevim {

// The texts of the control window's status line, one or two lines each.

// Before a run: where the markers came from, how many of the set's markers
// can be used, which replacements move, and the files that could not.
QStringList MarkerStatus(const MarkerSet& set, const QString& folder);

// During a run: frame n (of N for a file), the frame rate when known, the
// file being recorded when there is one, and the slots matched in the last
// frame, then apart those only held by following.
QStringList RunStatus(const RunProgress& progress, double framesPerSecond, const std::vector<int>& matchedSlots,
                      const std::vector<int>& trackedSlots = {}, const QString& recording = {});

// After a run: how it ended and how many frames it showed; then the whole
// path of the recording when there is one, otherwise the markers.
QStringList EndStatus(const RunProgress& progress, RunEnd end, const MarkerSet& set, const QString& recording = {});

// A source that did not open: the device or file (a file by its name, then
// its folder) and why.
QStringList SourceFailedStatus(const QString& source, const QString& reason, bool camera);

// A recording that could not be started: the whole path, why, and that the
// run was stopped.
QStringList RecordingFailedStatus(const QString& file, const QString& reason);

}  // namespace ostrevim
