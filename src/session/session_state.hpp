#pragma once

namespace tolv {

// The session features' global state back to its start values (tests call this).
void ResetSessionState();

}  // namespace tolv
