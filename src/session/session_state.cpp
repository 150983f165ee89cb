/*
 * Clears globals shared by the top-ten, statistics and other session code; the running figures in
 * each seat's Player record are not among them and keep their values.
 */
#include "session/session_state.hpp"

#include <algorithm>
#include <iterator>

#include "session/command_keys.hpp"
#include "session/info_exit.hpp"
#include "session/statistics.hpp"
#include "session/top_ten_file.hpp"

namespace tolv {

void ResetSessionState() {
  ClearTopTen();
  TopTenChanged = false;
  TopTenSeen = TopTenLines{};
  TopTenDamageReported = false;
  TopTenLockWaitMs = kTopTenLockWaitMs;
  SetTopTenFilePath("");
  StatsGame = 0;
  AllScoresAction = nullptr;
  std::fill(std::begin(SavedLogo), std::end(SavedLogo), CellBuffer{0});
  KeyboardFlags = 0;
}

}  // namespace tolv
