// Build tool of the web version: packs the glyphs of the system's console font (the same ones
// the window draws) into the build output, so the page needs no font of its own.
// Usage: tolv_glyph_pack OUT [FONT]
#include <cstdio>
#include <string>

#include "hosts/web/glyph_file.hpp"
#include "hosts/window/cp437_glyphs.hpp"

int main(int argc, char** argv) {
  using namespace tolv;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tolv_glyph_pack OUT [FONT]\n");
    return 2;
  }
  Cp437Glyphs glyphs;
  std::string error;
  if (!LoadCp437Glyphs(argc == 3 ? argv[2] : "", ConsoleFontDirs(), glyphs, error) ||
      !WriteGlyphFile(argv[1], glyphs, error)) {
    std::fprintf(stderr, "tolv_glyph_pack: %s\n", error.c_str());
    return 1;
  }
  const std::string note = DescribeMissingGlyphs(glyphs);
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  std::printf("%s\n", glyphs.primaryPath.c_str());
  return 0;
}
