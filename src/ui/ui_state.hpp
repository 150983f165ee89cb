#pragma once

namespace tolv {

// The kit's global state back to its start values (palette, key bar, input, mouse, screen stack).
void ResetUiState();

}  // namespace tolv
