#include "screens/screens_state.hpp"

#include <cstring>

#include "screens/effects.hpp"

namespace tolv {

// The screens keep only scratch buffers between calls.
void ResetScreensState() {
  std::memset(EffectBuffer, 0, sizeof EffectBuffer);
  std::memset(StripBuffer, 0, sizeof StripBuffer);
}

}  // namespace tolv
