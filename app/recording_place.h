#pragma once

#include <QDateTime>
#include <QString>

#include <string>

namespace ostrevim {

// The recording of a run started with "Grabar" ticked goes to a file of its
// own, never over one that exists.

// With --record FILE: the first of FILE, FILE-2, FILE-3, ... that does not
// exist yet, so a later start of the program keeps the earlier runs too.
std::string FreeRecordingPath(const std::string& requested);

// Without it: a file in folder named by the run's date and time,
// "ostrevim-2026-12-15-09-30-05.avi" (then -2, -3, ... should that exist).
std::string DatedRecordingPath(const std::string& folder, const QDateTime& started);

// The user's videos folder (Qt's standard place for it); empty when the
// platform names none.
std::string VideosFolder();

// Makes the folders a recording goes in. False with the reason, in the
// window's language, when they cannot be made: "no se puede crear su
// carpeta: no hay permiso".
bool MakeRecordingFolder(const std::string& path, std::string* problem);

}  // namespace ostrevim
