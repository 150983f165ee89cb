// The top-ten file's seam joined to a journal's host: each read of the file goes through the
// journal (recorded, or answered by a replay), and a replay never writes the file.
#pragma once
#include "hosts/journal/journal_host.hpp"
#include "session/info_exit.hpp"
#include "session/top_ten_file.hpp"

namespace tolv {

class JournalTopTenSeam final : public TopTenFileSeam {
 public:
  explicit JournalTopTenSeam(JournalHost& host) : host_(host) {
    host.onSaveInPump = [] { SaveTopTenIfNeeded(); };
    host.onCarriedSave = [](const std::string& bytes) { TakeSavedTopTen(bytes); };
  }
  TopTenFileRead read(const std::string& path, bool) override {
    return host_.fileRead([&path] { return ReadTopTenFileFromDisk(path); });
  }
  bool writing() override { return host_.fileWriting(); }
  std::string written(const std::string& fileBytes) override {
    return host_.fileWritten(fileBytes);
  }
  bool stoppedSave(TopTenFileRead& read) override { return host_.stoppedSave(read); }

 private:
  JournalHost& host_;
};

// Installs a seam for as long as it lives.
class InstalledSeam {
 public:
  explicit InstalledSeam(TopTenFileSeam* seam) { TopTenSeam = seam; }
  ~InstalledSeam() { TopTenSeam = nullptr; }
  InstalledSeam(const InstalledSeam&) = delete;
  InstalledSeam& operator=(const InstalledSeam&) = delete;
};

}  // namespace tolv
