// libFuzzer target for the top-ten file. The first two bytes give the length of a score file
// (0 to 599 bytes) that follows them; the rest are doings, two bytes each: a clear (Alt-C) or a
// total entered in this game, or a line another game saves meanwhile. The file is loaded through
// the real loader and the table saved through the real save. Whatever the bytes: every line loaded
// is one a game can write (a score of 0 to the most a game scores, texts of at most ten
// characters), a whole file of such records reads back as it is, a short or long file or one
// with any other record is told once and kept as a backup byte for byte, the save writes 240
// bytes holding the game's own table (and, with room, the other game's lines), and a merge into
// the file as it was read gives that table back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "session/session_state.hpp"
#include "session/top_ten_file.hpp"

namespace {

using namespace tolv;
namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "top_ten_fuzz: %s\n", what);
  std::abort();
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for the file, its lock and backups, on a memory file system when there is
// one (the save syncs every file it writes); removed when the fuzzer ends.
char folder[64] = "";

const char* Folder() {
  if (folder[0] == 0) {
    std::snprintf(folder, sizeof folder, "%s/tolv-fuzz-XXXXXX",
                  fs::exists("/dev/shm") ? "/dev/shm" : "/tmp");
    if (!mkdtemp(folder)) Fail("no temporary folder");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
  }
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t fileLen = std::min<size_t>((data[0] | (data[1] << 8)) % 600, size - 2);
  const std::vector<uint8_t> file(data + 2, data + 2 + fileLen);
  const uint8_t* ops = data + 2 + fileLen;
  const size_t opsLen = size - 2 - fileLen;

  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Folder(), ec)) fs::remove(e.path(), ec);
  ResetSessionState();
  TakeDeferredMessages();
  const std::string path = std::string(Folder()) + "/ZNTOLV.SCR";
  SetTopTenFilePath(path);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }

  LoadTopTen();
  const auto encoded = EncodeTopTen();
  for (int i = 1; i <= 10; ++i) {
    if (TopTenTable[i].Name.size() > 10 || TopTenTable[i].Date.size() > 10) Fail("a text over 10");
    if (TopTenTable[i].Score < 0 || TopTenTable[i].Score > kMaxGameScore)
      Fail("a score no game has");
    if (!SoundTopTenRecord(encoded.data() + (i - 1) * kTopTenRecordBytes)) Fail("an unsound line");
    if (TopTenTable[i].Entered) Fail("a line read counts as entered");
    if (!(TopTenTable[i] == TopTenSeen[i])) Fail("the table is not what was seen");
  }
  int unsound = 0;
  {
    TopTenLines ignored{};
    DecodeTopTen(file.data(), std::min<size_t>(file.size(), kTopTenFileBytes), ignored, &unsound);
  }
  const bool whole = file.size() == static_cast<size_t>(kTopTenFileBytes) && unsound == 0;
  if (whole) {
    // Bytes beyond a text's length are not significant: the file again, with them cleared.
    TopTenLines again{};
    DecodeTopTen(file.data(), file.size(), again);
    for (int i = 1; i <= 10; ++i) {
      if (!(again[i] == TopTenTable[i])) Fail("a whole file does not read back");
    }
  }
  TopTenLines back{};
  DecodeTopTen(encoded.data(), encoded.size(), back);
  for (int i = 1; i <= 10; ++i) {
    if (!(back[i] == TopTenTable[i])) Fail("the table does not survive encoding");
  }
  const auto told = TakeDeferredMessages();
  if (told.size() != (whole ? 0u : 1u)) Fail("a damaged file is not told exactly once");
  LoadTopTen();
  if (!TakeDeferredMessages().empty()) Fail("a damaged file is told twice");

  // This game's doings, and another game's saves in between.
  bool othersSaved = false;
  for (size_t i = 0; i + 1 < opsLen; i += 2) {
    if (ops[i] == 0xFF) {
      ClearTopTen();
    } else if (ops[i] == 0xFE) {
      // Another game enters a line and saves, as its merge would, into a whole file (a damaged
      // one it would keep as a backup first).
      auto disk = ReadAll(path);
      if (disk.size() != static_cast<size_t>(kTopTenFileBytes)) continue;
      TopTenLines lines{};
      int damaged = 0;
      DecodeTopTen(disk.data(), disk.size(), lines, &damaged);
      if (damaged > 0) continue;
      PlaceInTopTen(lines, {static_cast<int16_t>(ops[i + 1] * 2), "Other", " 1/01/2000"});
      const auto bytes = EncodeTopTen(lines);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), kTopTenFileBytes);
      othersSaved = true;
    } else {
      const auto score = static_cast<int16_t>(((ops[i] & 0x7F) << 8 | ops[i + 1]) % 700);
      PlaceInTopTen(TopTenTable,
                    {score, std::string(ops[i] % 11, 'a' + ops[i + 1] % 3), " 3/05/1991", true});
    }
  }
  const TopTenLines mine = TopTenTable;
  const TopTenLines seen = TopTenSeen;
  const TopTenLines merged = MergeTopTen(TopTenSeen, mine, TopTenSeen);
  for (int i = 1; i <= 10; ++i) {
    if (!(merged[i] == mine[i])) Fail("a merge into the unchanged file is not the game's table");
  }
  TopTenLines before{};
  {
    const auto disk = ReadAll(path);
    DecodeTopTen(disk.data(), std::min<size_t>(disk.size(), kTopTenFileBytes), before);
  }

  TopTenChanged = true;
  try {
    SaveTopTen();
  } catch (const ProgramExit&) {
    Fail("the save failed");
  }
  const auto saved = ReadAll(path);
  if (saved.size() != static_cast<size_t>(kTopTenFileBytes)) Fail("the save is not 240 bytes");
  TopTenLines written{};
  DecodeTopTen(saved.data(), saved.size(), written);
  if (!othersSaved) {
    for (int i = 1; i <= 10; ++i) {
      if (!(written[i] == mine[i])) Fail("the save is not the game's table");
    }
  } else {
    // With room for all of them, no line entered here nor by the other game is lost (in tables
    // without empty lines between full ones, where every place is taken by the rules).
    const auto compact = [](const TopTenLines& l) {
      for (int i = 1; i < 10; ++i) {
        if (l[i].Empty() && !l[i + 1].Empty()) return false;
      }
      return true;
    };
    const auto count = [](const TopTenLines& l, const TopTenEntry& e) {
      int n = 0;
      for (int i = 1; i <= 10; ++i) n += l[i] == e ? 1 : 0;
      return n;
    };
    int lines = 0;
    bool othersAmongSeen = false;
    for (int i = 1; i <= 10; ++i) {
      lines += (!before[i].Empty() ? 1 : 0) + (mine[i].Entered ? 1 : 0);
      othersAmongSeen = othersAmongSeen || seen[i].Name == "Other";
    }
    if (lines <= 10 && compact(before) && compact(mine) && !othersAmongSeen) {
      for (int i = 1; i <= 10; ++i) {
        if (mine[i].Entered && count(written, mine[i]) < count(mine, mine[i]))
          Fail("a line entered here was lost");
        if (before[i].Name == "Other" && count(written, before[i]) < count(before, before[i]))
          Fail("a line another game saved was lost");
      }
    }
  }
  const std::string backup = TopTenBackupPath(path, 1);
  if (whole == fs::exists(backup)) Fail("a backup where none is due, or none where one is");
  if (!whole && ReadAll(backup) != file) Fail("the backup is not the damaged file");
  TakeDeferredMessages();
  return 0;
}
