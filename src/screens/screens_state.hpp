#pragma once

namespace tolv {

// The game screens' global state back to its start values (tests call this).
void ResetScreensState();

}  // namespace tolv
