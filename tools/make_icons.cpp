// Writes the program's icon at the sizes a desktop asks for, and as SVG, into
// DIR/hicolor/<size>x<size>/apps/tolv.png and DIR/hicolor/scalable/apps/tolv.svg. Run at build
// time, so the icons are made from the game's art and no picture is kept in the repository.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "hosts/window/png_file.hpp"
#include "hosts/window/tolv_icon.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = fs::path(argv[1]) / "hicolor";
  std::error_code ec;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const fs::path dir = root / name / "apps";
    fs::create_directories(dir, ec);
    std::string error;
    const std::vector<uint32_t> pixels = tolv::DrawTolvIcon(size);
    if (ec ||
        !tolv::WritePngWithAlpha((dir / "tolv.png").string(), size, size, pixels.data(), error)) {
      std::fprintf(stderr, "make_icons: cannot write %s: %s\n", (dir / "tolv.png").c_str(),
                   ec ? ec.message().c_str() : error.c_str());
      return 1;
    }
  }
  const fs::path dir = root / "scalable" / "apps";
  fs::create_directories(dir, ec);
  const std::string svg = tolv::TolvIconSvg();
  FILE* f = ec ? nullptr : std::fopen((dir / "tolv.svg").c_str(), "w");
  const bool written = f && std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  if (!f || std::fclose(f) != 0 || !written) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", (dir / "tolv.svg").c_str());
    return 1;
  }
  return 0;
}
