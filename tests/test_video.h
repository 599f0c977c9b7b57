#pragma once

#include <string>

namespace ostrevim {

// Writes an MJPG .avi of frameCount frames (a bright square on a dark
// ground, moving a little from frame to frame). Zero frames gives a file that
// opens and yields no frame. False when the file could not be written.
bool WriteTestVideo(const std::string& path, int frameCount, int width = 160, int height = 120);

// Every frame of the video decoded, as a player would (FFmpeg); 0 when it
// does not open.
long CountFrames(const std::string& path);

// Overwrites the middle fifth of the file with junk, well inside the frame data.
void BreakInTheMiddle(const std::string& path);

}  // namespace ostrevim
