/*
 * Reads a console font into a PsfFont: bitmaps as stored, plus a map from code point to glyph.
 * ReadPsfFont opens and unpacks the file under a size limit, then ParsePsfFont picks the parser by
 * the magic bytes. Both parsers check sizes before they copy glyphs, then walk the Unicode table,
 * which has one terminated entry per glyph, in glyph order.
 */
#include "hosts/window/psf_font.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/utf8.hpp"

namespace tolv {

namespace {

// Larger than any console font; a bigger file is not one.
constexpr size_t kMaxFontBytes = 4 << 20;

// Little-endian. Does no range check: the caller makes sure that at + 3 lies within the bytes.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void AddMapping(PsfFont& font, char32_t cp, int glyph) {
  // The first glyph named for a code point wins, as the kernel does it.
  font.glyphOf.emplace(cp, glyph);
}

bool ParsePsf1(const std::vector<uint8_t>& b, PsfFont& font, std::string& error) {
  if (b.size() < 4) {
    error = "truncated PSF1 header";
    return false;
  }
  const uint8_t mode = b[2];
  font.height = b[3];
  font.width = 8;
  font.bytesPerRow = 1;
  font.glyphCount = (mode & 0x01) ? 512 : 256;
  // Either bit announces a table; both kinds are read alike, as sequences are skipped.
  font.hasUnicodeTable = (mode & 0x06) != 0;
  if (font.height == 0) {
    error = "PSF1 font with glyphs of height 0";
    return false;
  }
  // 256 glyphs of height 16 take 4096 bytes, so such a file needs at least 4100 with its header.
  const size_t glyphBytes = static_cast<size_t>(font.glyphCount) * font.height;
  if (b.size() < 4 + glyphBytes) {
    error = "PSF1 font shorter than its glyphs";
    return false;
  }
  font.bitmaps.assign(b.begin() + 4, b.begin() + 4 + glyphBytes);
  if (!font.hasUnicodeTable) return true;
  size_t at = 4 + glyphBytes;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      // Each glyph needs its end mark, even one with no code points; a table that stops sooner
      // rejects the font.
      if (at + 2 > b.size()) {
        error = "PSF1 Unicode table ends early";
        return false;
      }
      const uint16_t u = b[at] | (b[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) {
        inSequence = true;  // combining sequences follow; single code points only are used
      } else if (!inSequence) {
        AddMapping(font, u, glyph);
      }
    }
  }
  return true;
}

bool ParsePsf2(const std::vector<uint8_t>& b, PsfFont& font, std::string& error) {
  if (b.size() < 32) {
    error = "truncated PSF2 header";
    return false;
  }
  const uint32_t headerSize = Le32(b, 8);
  const uint32_t flags = Le32(b, 12);
  const uint32_t count = Le32(b, 16);
  const uint32_t charSize = Le32(b, 20);
  const uint32_t height = Le32(b, 24);
  const uint32_t width = Le32(b, 28);
  // Tested while still unsigned, before the casts to int. The limits also keep the products below
  // small: at most 65536 glyphs of 8 x 64 bytes.
  if (width == 0 || height == 0 || width > 64 || height > 64 || count == 0 || count > 65536) {
    error = "PSF2 font of an impossible size";
    return false;
  }
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  font.bytesPerRow = (font.width + 7) / 8;
  font.glyphCount = static_cast<int>(count);
  // Rows are padded to whole bytes: a glyph 9 wide and 16 high has 2 bytes a row, so 32 in all.
  if (charSize != static_cast<uint32_t>(font.bytesPerRow * font.height)) {
    error = "PSF2 glyph size does not match its width and height";
    return false;
  }
  const size_t glyphBytes = static_cast<size_t>(count) * charSize;
  // The order matters: headerSize is known to fit before it is subtracted, or the unsigned
  // difference would wrap.
  if (headerSize < 32 || headerSize > b.size() || b.size() - headerSize < glyphBytes) {
    error = "PSF2 font shorter than its glyphs";
    return false;
  }
  // Glyphs start where the header says it ends, so a header longer than 32 bytes is stepped over.
  font.bitmaps.assign(b.begin() + headerSize, b.begin() + headerSize + glyphBytes);
  font.hasUnicodeTable = (flags & 1) != 0;
  if (!font.hasUnicodeTable) return true;
  size_t at = headerSize + glyphBytes;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at >= b.size()) {
        error = "PSF2 Unicode table ends early";
        return false;
      }
      // The bytes FF and FE never occur in UTF-8, so they can mark the end of an entry and the
      // start of a sequence.
      if (b[at] == 0xFF) {
        ++at;
        break;
      }
      if (b[at] == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      const Utf8Step step = DecodeUtf8(b.data() + at, b.size() - at);
      if (step.status != Utf8Step::Ok) {
        error = "PSF2 Unicode table is not UTF-8";
        return false;
      }
      at += step.length;
      // Characters of a sequence are still decoded, to find where the next one starts, but not
      // mapped.
      if (!inSequence) AddMapping(font, step.cp, glyph);
    }
  }
  return true;
}

}  // namespace

bool ParsePsfFont(const std::vector<uint8_t>& bytes, PsfFont& font, std::string& error) {
  // Clears the mappings of an earlier font, which emplace would otherwise keep.
  font = PsfFont{};
  bool ok = false;
  if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    ok = ParsePsf1(bytes, font, error);
  } else if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
             bytes[3] == 0x86) {
    ok = ParsePsf2(bytes, font, error);
  } else {
    error = "not a PSF console font";
  }
  // A parser may fail halfway with sizes and bitmaps already set; the caller then gets an empty
  // font.
  if (!ok) font = PsfFont{};
  return ok;
}

bool ReadPsfFont(const std::string& path, PsfFont& font, std::string& error) {
  // Opened without waiting, and only a regular file is read: a FIFO or a device would hang the
  // start or never end.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the answer is for the very file that
  // will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "cannot read it: " + std::string(std::strerror(EISDIR))
                                : "it is not a regular file";
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // gzdopen reads plain files as they are, so one path serves both.
  gzFile file = gzdopen(fd, "rb");
  // Until gzdopen succeeds the descriptor has to be closed here; afterwards gzclose closes it too.
  if (!file) {
    close(fd);
    error = "cannot read it: out of memory";
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  int got = 0;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Counts unpacked bytes, so a small gzip file that expands enormously stops at most one chunk
    // past the limit.
    if (bytes.size() > kMaxFontBytes) break;
  }
  if (got < 0) {
    // The message lives in the file's state, which gzclose frees; zlib starts it with its name
    // for the descriptor, "<fd:N>: ", where the caller names the path already.
    int zerr = Z_OK;
    std::string message = gzerror(file, &zerr);
    gzclose(file);
    if (const size_t name = message.find(">: ");
        message.starts_with("<fd:") && name != std::string::npos)
      message.erase(0, name + 3);
    error = "cannot read it: " + (message.empty() ? std::string("read error") : message);
    return false;
  }
  gzclose(file);
  if (bytes.size() > kMaxFontBytes) {
    error = "too large for a console font";
    return false;
  }
  return ParsePsfFont(bytes, font, error);
}

}  // namespace tolv
