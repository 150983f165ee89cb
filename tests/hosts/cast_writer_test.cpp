// Which frames a cast writes and when: of the frames within one sample of the run's time only
// the last, at its own time; the last before a pause and the final screen always.
#include "hosts/terminal/cast_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.hpp"

namespace tolv {
namespace {

// The events of a cast: each one's time as written and its string as it stands in the JSON.
std::vector<std::pair<std::string, std::string>> Events(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<std::pair<std::string, std::string>> events;
  while (std::getline(in, line)) {
    size_t comma = line.find(',');
    size_t text = line.find("\"o\", \"");
    if (line.front() != '[' || comma == std::string::npos || text == std::string::npos) {
      ADD_FAILURE() << line;
      continue;
    }
    events.emplace_back(line.substr(1, comma - 1), line.substr(text + 6));
  }
  return events;
}

TEST(CastWriter, WritesTheLastFrameOfEachSampleAtItsTime) {
  char folder[] = "/tmp/tolv-cast-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/t.cast";
  CastWriter cast;
  std::string error;
  ASSERT_TRUE(cast.open(path, 0, 0, error)) << error;
  int64_t ms = 0;
  cast.setClock([&ms] { return ms; });
  std::array<uint8_t, 80 * 25 * 2> cells{};
  for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
  // Each frame shows its own symbol in the top left corner (none is in an escape sequence).
  auto show = [&](int64_t at, uint8_t symbol) {
    ms = at;
    cells[0] = symbol;
    Frame f;
    f.cells = cells.data();
    cast.present(f);
  };
  show(1000, 1);
  show(1005, 2);  // in the same sixtieth of a second as the first
  show(1010, 3);  // and this one, the last of them
  show(1020, 4);  // the next sample's only frame, the last before a pause
  show(5000, 5);  // the final screen
  ASSERT_TRUE(cast.close(error)) << error;
  const auto events = Events(path);
  // The cleared screen goes with the first frame written: no moment shows it in place of one.
  const std::vector<std::pair<std::string, uint8_t>> want = {
      {"0.010", 3}, {"0.020", 4}, {"4.000", 5}};
  ASSERT_EQ(events.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(events[i].first, want[i].first);
    EXPECT_NE(events[i].second.find(Cp437Utf8(want[i].second)), std::string::npos)
        << events[i].second;
  }
  for (const auto& e : events) {
    for (uint8_t dropped : {1, 2}) {
      EXPECT_EQ(e.second.find(Cp437Utf8(dropped)), std::string::npos) << e.second;
    }
  }
  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace tolv
