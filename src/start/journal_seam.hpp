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
  }
  TopTenFileRead read(const std::string& path, bool) override {
    const JournalFileRead r =
        host_.fileRead([&path] { return ToJournal(ReadTopTenFileFromDisk(path)); });
    TopTenFileRead t;
    t.openError = r.openError;
    t.statError = r.statError;
    t.readError = r.readError;
    t.regular = r.regular;
    t.directory = r.directory;
    t.mode = r.mode;
    t.owner = r.owner;
    t.group = r.group;
    t.plantedLink = r.plantedLink;
    t.statSize = r.statSize;
    t.bytes = r.bytes;
    return t;
  }
  bool writing() override { return host_.fileWriting(); }
  void written(const std::string& fileBytes) override { host_.fileWritten(fileBytes); }

  static JournalFileRead ToJournal(const TopTenFileRead& t) {
    JournalFileRead r;
    r.openError = t.openError;
    r.statError = t.statError;
    r.readError = t.readError;
    r.regular = t.regular;
    r.directory = t.directory;
    r.mode = t.mode;
    r.owner = t.owner;
    r.group = t.group;
    r.plantedLink = t.plantedLink;
    r.statSize = t.statSize;
    r.bytes = t.bytes;
    return r;
  }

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
