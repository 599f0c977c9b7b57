#pragma once

namespace ostrevim {

// Keeps the memory freed from frame to frame in the process, for the next
// frame's pictures, instead of handing it back to the system. Called once,
// first thing in a program that runs the pipeline over many frames.
void KeepFreedMemory();

}  // namespace ostrevim
