#include "session/top_ten.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

constexpr uint8_t kBoxRow = 4, kBoxRows = 13, kBoxCols = 39;

std::string& PathSetting() {
  static std::string path = TopTenFileName;
  return path;
}

// The folder a path names its file in ("." for a bare name).
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

uint8_t BoxCol() {
  return CentreCol(kBoxCols);
}

// The DOS error numbers of the run-time error report for what the system said.
int IoErrorNumber(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return 5;
    case EROFS:
      return 150;
    default:
      return writing ? 101 : 100;
  }
}

// A failed save ends the program, as every file failure did, but says why.
[[noreturn]] void SaveFailed(int err, const char* step) {
  const int number = IoErrorNumber(err, true);
  DeferMessage("Runtime error " + std::to_string(number) + " in SaveTopTen (" + step + " " +
               TopTenFilePath() + "): " + std::strerror(err));
  ExitProgram(number);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the damaged file as it is, so what the cut table lost can still be recovered.
bool KeepDamagedFile(int& err) {
  const int in = open(TopTenFilePath().c_str(), O_RDONLY);
  if (in < 0) {
    if (errno == ENOENT) return true;  // gone meanwhile: nothing to keep
    err = errno;
    return false;
  }
  const std::string backup = TopTenFilePath() + ".bak", temp = backup + ".tmp";
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  bool ok = out >= 0;
  uint8_t buf[4096];
  while (ok) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A file that cannot be read to its end is kept as far as it reads.
      break;
    }
    ok = WriteAll(out, buf, static_cast<size_t>(n));
  }
  if (ok) ok = fsync(out) == 0;
  if (!ok) err = errno;
  close(in);
  if (out >= 0 && close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), backup.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

// The lines of the table inside the box (steps 2 to 4 of showing it).
void DrawTopTen() {
  const uint8_t c = BoxCol();
  DrawBox(kBoxRow, c, kBoxRows, kBoxCols, 5, AttrTopTenFrame, AttrTopTenText, AttrShadow,
          AttrTopTenText, CreditTexts.CodeName + " Top Ten Scores!");
  WriteAt(kBoxRow + 1, c + 1, AttrTopTenHeading, "      Score  Player         Date    ");
  for (int i = 1; i <= 10; ++i) {
    const auto row = static_cast<uint8_t>(kBoxRow + 1 + i);
    const TopTenEntry& e = TopTenTable[i];
    WriteAt(row, c + 3, AttrTopTenHeading, IntToText(static_cast<int16_t>(i), 2, false));
    WriteAt(row, c + 8, AttrTopTenText, IntToText(e.Score, 3, false));
    WriteAt(row, c + 14, AttrTopTenText, e.Name);
    WriteAt(row, c + 26, AttrTopTenText, e.Date);
  }
}

}  // namespace

const std::string& TopTenFilePath() {
  return PathSetting();
}

void SetTopTenFilePath(const std::string& path) {
  PathSetting() = path.empty() ? TopTenFileName : path;
}

void ClearTopTen() {
  for (TopTenEntry& e : TopTenTable) e = TopTenEntry{};
}

std::array<uint8_t, kTopTenFileBytes> EncodeTopTen() {
  std::array<uint8_t, kTopTenFileBytes> bytes{};
  for (int i = 1; i <= 10; ++i) {
    uint8_t* r = bytes.data() + (i - 1) * kTopTenRecordBytes;
    const TopTenEntry& e = TopTenTable[i];
    const auto score = static_cast<uint16_t>(e.Score);
    r[0] = static_cast<uint8_t>(score & 0xFF);
    r[1] = static_cast<uint8_t>(score >> 8);
    const std::string name = Cut(e.Name, 10), date = Cut(e.Date, 10);
    r[2] = static_cast<uint8_t>(name.size());
    std::memcpy(r + 3, name.data(), name.size());
    r[13] = static_cast<uint8_t>(date.size());
    std::memcpy(r + 14, date.data(), date.size());
  }
  return bytes;
}

int DecodeTopTen(const uint8_t* bytes, size_t size) {
  ClearTopTen();
  const int records = static_cast<int>(std::min<size_t>(size / kTopTenRecordBytes, 10));
  for (int i = 1; i <= records; ++i) {
    const uint8_t* r = bytes + (i - 1) * kTopTenRecordBytes;
    TopTenEntry& e = TopTenTable[i];
    e.Score = static_cast<int16_t>(static_cast<uint16_t>(r[0] | (r[1] << 8)));
    e.Name.assign(reinterpret_cast<const char*>(r + 3), std::min<uint8_t>(r[2], 10));
    e.Date.assign(reinterpret_cast<const char*>(r + 14), std::min<uint8_t>(r[13], 10));
  }
  return records;
}

void LoadTopTen() {
  const int fd = open(TopTenFilePath().c_str(), O_RDONLY);
  if (fd < 0) return;  // no file (or none we may open): an empty table, as on a first run
  uint8_t bytes[kTopTenFileBytes];
  size_t got = 0;
  int err = 0;
  while (got < sizeof bytes) {
    const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  const int records = DecodeTopTen(bytes, got);
  if (got == sizeof bytes) return;
  // A short or unreadable file: keep what it holds; the first save keeps the file aside.
  TopTenFileDamaged = true;
  if (TopTenDamageReported) return;
  TopTenDamageReported = true;
  const std::string what = err != 0 ? "could not be read (" + std::string(std::strerror(err)) + ")"
                                    : "is " + std::to_string(got) + " bytes long, not " +
                                          std::to_string(kTopTenFileBytes);
  DeferMessage("tolv: the top-ten file " + TopTenFilePath() + " " + what + "; its " +
               std::to_string(records) + " complete records were kept, the rest left empty, " +
               "and the damaged file is kept as " + TopTenFilePath() +
               ".bak when the table is saved.");
}

void SaveTopTen() {
  int err = 0;
  if (TopTenFileDamaged) {
    if (!KeepDamagedFile(err)) SaveFailed(err, "keeping");
    TopTenFileDamaged = false;
  }
  const auto bytes = EncodeTopTen();
  // Same directory as the table, so the rename replaces it in one step.
  std::string temp = TopTenFilePath() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) SaveFailed(errno, "creating");
  // mkstemp makes the file private; give it the mode a plain create would have.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat old {};
  const mode_t mode =
      stat(TopTenFilePath().c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  if (!ok) err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), TopTenFilePath().c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    SaveFailed(err, "writing");
  }
  // The rename itself lasts only once the directory is on disk too.
  const int dir = open(Folder(TopTenFilePath()).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

std::string DateText(uint16_t year, uint16_t month, uint16_t day) {
  std::string d = std::to_string(day % 100);
  if (d.size() < 2) d = "0" + d;
  return Cut(
      IntToText(static_cast<int16_t>(month), 2, false) + "/" + d + "/" + std::to_string(year), 10);
}

std::string TodayText() {
  uint16_t year, month, day, weekday;
  GetDate(year, month, day, weekday);
  return DateText(year, month, day);
}

void EnterTopTen(int seat) {
  const int16_t s = Seat(seat).Total;
  int place = 0;
  for (int i = 1; i <= 10 && place == 0; ++i) {
    if (TopTenTable[i].Score == 0 || TopTenTable[i].Score <= s) place = i;
  }
  if (place == 0) return;
  for (int i = 10; i > place; --i) TopTenTable[i] = TopTenTable[i - 1];
  TopTenTable[place] = TopTenEntry{s, Cut(Seat(seat).Name, 10), TodayText()};
  TopTenChanged = true;
  ShowTopTen(static_cast<uint8_t>(place));
}

void ShowTopTen(uint8_t line) {
  const uint8_t c = BoxCol();
  PushScreen(kBoxRow, c, kBoxRows + 1, kBoxCols + 1);
  DrawTopTen();
  if (line >= 1 && line <= 10) PaintRect(kBoxRow + 1 + line, c + 1, 1, 37, MakeAttr(0, 15));
  do {
    LastKey = 0;  // in demo mode a key left from the last pass would answer every wait at once
    WaitInput(HelpTopTen, KeyBarMessage, false, AnyKeys);
    if (MouseButtons == 1 && MouseInRect(kBoxRow, c, kBoxRows, kBoxCols)) LastKey = key::Enter;
    if (LastKey == key::AltC) {
      bool clear = false;
      AskYesNo(18, Centred, "Clear TopTenScores?", false, clear);
      if (clear) {
        ClearTopTen();
        TopTenChanged = true;
        DrawTopTen();
      }
    }
  } while (LastKey != key::Enter);
  PopScreen();
  LastKey = 0;
}

}  // namespace tolv
