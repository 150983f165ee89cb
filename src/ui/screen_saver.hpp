#pragma once

namespace tolv {

// Blank screen with a wandering line until a key or click; restores everything.
void ScreenSaver();

}  // namespace tolv
