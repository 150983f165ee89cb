// What one read of a file from outside found: the errors on the way, what kind of file it is,
// and its bytes. The top-ten file's seam hands it on, and a journal records it as it is.
#pragma once
#include <cstdint>
#include <string>

namespace tolv {

struct FileRead {
  int32_t openError = 0;  // errno of open(); 0 when the file was opened
  int32_t statError = 0;  // errno of fstat()
  int32_t readError = 0;  // errno of a read that failed
  bool regular = false, directory = false;
  bool plantedLink = false;  // another user's link in a shared folder: not opened
  uint32_t mode = 0;         // permission bits
  uint32_t owner = 0, group = 0;
  int64_t statSize = 0;
  std::string bytes;  // what was read, up to one byte more than a whole file
  bool operator==(const FileRead&) const = default;
};

}  // namespace tolv
