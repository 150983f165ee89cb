// libFuzzer target for a console font given with --font: any bytes, plain or gzip-packed, read
// through the window's real reader. Whatever they are: a refusal says why; a font taken holds
// every glyph its header promises and names none past them, and the code page's glyphs are
// built from it without a read outside its bitmaps.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/window/cp437_glyphs.hpp"
#include "hosts/window/psf_font.hpp"

using namespace tolv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file of the bytes, so that the gzip layer and the checks of the file are those of a run.
  const int fd = memfd_create("font", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t at = 0; at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    if (n <= 0) std::abort();
    at += static_cast<size_t>(n);
  }
  PsfFont font;
  std::string error;
  const bool read = ReadPsfFont("/proc/self/fd/" + std::to_string(fd), font, error);
  close(fd);
  if (!read) {
    if (error.empty()) std::abort();
    return 0;
  }
  const size_t glyphBytes =
      static_cast<size_t>(font.glyphCount) * font.height * static_cast<size_t>(font.bytesPerRow);
  if (font.width <= 0 || font.height <= 0 || font.bytesPerRow != (font.width + 7) / 8 ||
      font.bitmaps.size() != glyphBytes) {
    std::abort();
  }
  for (const auto& [cp, glyph] : font.glyphOf) {
    if (glyph < 0 || glyph >= font.glyphCount) std::abort();
  }
  Cp437Glyphs glyphs;
  std::array<bool, 256> found{};
  if (!GlyphsFromFont(font, glyphs, found, error) && error.empty()) std::abort();
  return 0;
}
