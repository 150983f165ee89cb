// A run stopped inside a save, after the rename that put the table on the disk and before the
// record of it: the resumed run's save finds that save in the file and enters nothing twice; had
// the rename not been made, it saves the entries once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hosts/headless/headless_host.hpp"
#include "hosts/journal/journal_host.hpp"
#include "platform/pc.hpp"
#include "session/top_ten_file.hpp"
#include "session/top_ten_records.hpp"
#include "start/journal_seam.hpp"
#include "support/journal_bytes.hpp"

namespace tolv {
namespace {

TopTenLines Lines(std::initializer_list<TopTenEntry> entries) {
  TopTenLines lines{};
  int i = 1;
  for (const TopTenEntry& e : entries) lines[i++] = e;
  return lines;
}

void WriteTable(const std::string& path, const TopTenLines& lines) {
  const auto bytes = EncodeTopTen(lines);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 240);
}

TopTenLines ReadTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  TopTenLines lines{};
  DecodeTopTen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), lines);
  return lines;
}

TEST(StoppedSave, IsFoundInTheFileAndNotMadeAgain) {
  char templ[] = "/tmp/tolv-stopped-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string path = std::string(templ) + "/t.scr";
  const TopTenEntry ann{90, "Ann", " 1/04/2027"}, zoe{40, "Zoe", " 1/04/2027", true};
  const TopTenLines read = Lines({ann});
  for (const bool renamed : {true, false}) {
    SCOPED_TRACE(renamed ? "the rename was made" : "the run stopped before the rename");
    // The run's journal ends in the read of its save.
    WriteTable(path, read);
    test::JournalBytes stopped;
    JournalWriter writer(stopped);
    writer.start(JournalStart{});
    writer.fileRead(ReadTopTenFileFromDisk(path));
    if (renamed) WriteTable(path, Lines({ann, zoe}));
    JournalReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(stopped.bytes, error)) << error;

    // Resumed: the replay reaches that save, which goes on live.
    HeadlessHost live;
    test::JournalBytes resumed;
    JournalWriter goesOn(resumed);
    JournalHost host(&live, &goesOn);
    host.replay(&reader, "stopped");
    JournalTopTenSeam seam(host);
    InstalledSeam installed(&seam);
    SetTopTenFilePath(path);
    TopTenSeen = read;
    TopTenTable = read;
    PlaceInTopTen(TopTenTable, zoe);
    SaveTopTen();
    SetTopTenFilePath("");
    EXPECT_EQ(ReadTable(path), Lines({ann, zoe}));
    EXPECT_FALSE(TopTenTable[2].Entered);
  }
  std::filesystem::remove_all(templ);
}

}  // namespace
}  // namespace tolv
