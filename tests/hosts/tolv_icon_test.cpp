// The program's icon: the tolv on the first seat's board in the PC's colours, sharp at every
// size the desktop asks for, and the build's PNG and SVG files made from the same picture.
#include "hosts/window/tolv_icon.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "hosts/window/png_file.hpp"
#include "hosts/window_test_support.hpp"
#include "session/child_process.hpp"

namespace tolv {
namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kWhite = kOpaque | 0xFFFFFF, kBlue = kOpaque | 0x0000AA,
                   kBlack = kOpaque | 0x000000, kLightRed = kOpaque | 0xFF5555,
                   kLightBlue = kOpaque | 0x5555FF, kYellow = kOpaque | 0xFFFF55,
                   kLightGreen = kOpaque | 0x55FF55;

TEST(TolvIcon, ArmsCentreBoardAndFrameInThePcsColours) {
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    const std::vector<uint32_t> icon = DrawTolvIcon(size);
    ASSERT_EQ(icon.size(), static_cast<size_t>(size * size));
    // At sixteenths of the size: the arms up, right, down and left, the centre, the board's
    // fill in a corner of the tolv's block, and the frame.
    const auto at = [&](int x16, int y16) {
      return icon[(y16 * size / 16) * size + x16 * size / 16];
    };
    EXPECT_EQ(at(7, 3), kLightRed);
    EXPECT_EQ(at(12, 7), kLightBlue);
    EXPECT_EQ(at(7, 12), kYellow);
    EXPECT_EQ(at(3, 7), kLightGreen);
    EXPECT_EQ(at(7, 7), kBlack);
    EXPECT_EQ(at(2, 2), kBlue);
    EXPECT_EQ(at(8, 0), kWhite);
    EXPECT_EQ(at(15, 8), kWhite);
    // The corners are rounded off: the outermost pixel is mostly clear, at 16 x 16 too.
    EXPECT_LT(icon[0] >> 24, 0x80u);
    EXPECT_LT(icon[size * size - 1] >> 24, 0x80u);
    // Every edge lies on a whole pixel: outside the rounded corners no pixel is a blend.
    const std::set<uint32_t> pure = {kWhite,     kBlue,   kBlack,     kLightRed,
                                     kLightBlue, kYellow, kLightGreen};
    const int corner = size / 8;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const bool inCorner =
            (x < corner || x >= size - corner) && (y < corner || y >= size - corner);
        if (inCorner) continue;
        ASSERT_TRUE(pure.count(icon[y * size + x]))
            << x << "," << y << ": " << std::hex << icon[y * size + x];
      }
    }
  }
}

TEST(TolvIcon, SvgHasTheSameShapes) {
  const std::string svg = TolvIconSvg();
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg;
  EXPECT_TRUE(svg.ends_with("</svg>\n")) << svg;
  for (const char* shape :
       {"<rect x=\"0\" y=\"0\" width=\"64\" height=\"64\" rx=\"8\" fill=\"#FFFFFF\"/>",
        "<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"4\" fill=\"#0000AA\"/>",
        "<rect x=\"24\" y=\"8\" width=\"16\" height=\"16\" rx=\"0\" fill=\"#FF5555\"/>",
        "<rect x=\"40\" y=\"24\" width=\"16\" height=\"16\" rx=\"0\" fill=\"#5555FF\"/>",
        "<rect x=\"24\" y=\"40\" width=\"16\" height=\"16\" rx=\"0\" fill=\"#FFFF55\"/>",
        "<rect x=\"8\" y=\"24\" width=\"16\" height=\"16\" rx=\"0\" fill=\"#55FF55\"/>",
        "<rect x=\"24\" y=\"24\" width=\"16\" height=\"16\" rx=\"0\" fill=\"#000000\"/>"}) {
    EXPECT_NE(svg.find(shape), std::string::npos) << shape << "\nin:\n" << svg;
  }
}

// The build drew its icons into icons/ of the build folder, where the tests run.
TEST(TolvIcon, BuildWroteEachSizeAsAnRgbaPng) {
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    const std::string path =
        "icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/tolv.png";
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(path, w, h, pixels)) << path;
    EXPECT_EQ(w, size);
    EXPECT_EQ(h, size);
    EXPECT_EQ(pixels, DrawTolvIcon(size));
  }
  std::ifstream svg("icons/hicolor/scalable/apps/tolv.svg");
  std::stringstream text;
  text << svg.rdbuf();
  EXPECT_EQ(text.str(), TolvIconSvg());
}

TEST(TolvIcon, PngWithAlphaReadsBack) {
  char pattern[] = "/tmp/tolv-icon-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/a.png";
  const std::vector<uint32_t> pixels = {0x00000000, 0x80FF0000, 0xFF00FF00, 0x400000FF};
  std::string error;
  ASSERT_TRUE(WritePngWithAlpha(path, 2, 2, pixels.data(), error)) << error;
  int w = 0, h = 0;
  std::vector<uint32_t> back;
  ASSERT_TRUE(ReadPng(path, w, h, back));
  EXPECT_EQ(back, pixels);
  std::remove(path.c_str());
  rmdir(pattern);
}

// A screenshot that cannot be written says which file, as asked for, and why.
TEST(TolvIcon, APngThatCannotBeWrittenSaysWhichAndWhy) {
  char pattern[] = "/tmp/tolv-icon-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const uint32_t pixel = 0;
  const struct {
    std::string path, error;
  } cases[] = {
      {dir + "/missing/a.png", "cannot write " + dir + "/missing/a.png: No such file or directory"},
      {dir, "cannot write " + dir + ": Is a directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WritePng(c.path, 1, 1, &pixel, error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(rmdir(pattern), 0) << "no temporary file left";
}

// In a folder of his that anyone may write, another user plants links where the picture's temporary file once went,
// to a file of the player's, and leaves a picture of his own under another name: the player's
// file stays as it was, the other's picture is not replaced, and the player's picture is made.
TEST(TolvIcon, APngInASharedFolderGoesThroughNoPlantedLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
  char pattern[] = "/tmp/tolv-icon-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, shared = dir + "/shared", victim = dir + "/victim";
  chmod(pattern, 0755);
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  chmod(shared.c_str(), 01777);
  ASSERT_EQ(chown(shared.c_str(), 2, 2), 0);  // his links there are followed, as the kernel allows
  std::ofstream(victim) << "mine";
  ASSERT_EQ(chown(victim.c_str(), 65534, 65534), 0);
  std::ofstream(shared + "/theirs.png") << "theirs";
  ASSERT_EQ(chown((shared + "/theirs.png").c_str(), 2, 2), 0);
  for (const char* planted : {"/shot.png.tmp", "/.shot.png.tmp"}) {
    ASSERT_EQ(symlink(victim.c_str(), (shared + planted).c_str()), 0);
    ASSERT_EQ(lchown((shared + planted).c_str(), 2, 2), 0);
  }
  const uint32_t pixel = 0x00FF0000;
  const testing::ChildResult r = testing::RunInChild(
      [&] {
        std::string error;
        const bool made = WritePng(shared + "/shot.png", 1, 1, &pixel, error);
        const bool over = WritePng(shared + "/theirs.png", 1, 1, &pixel, error);
        _exit(made && !over && error == "cannot write " + shared + "/theirs.png: Permission denied"
                  ? 0
                  : 1);
      },
      true);
  EXPECT_EQ(r.exitCode, 0);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
  std::ifstream theirs(shared + "/theirs.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
  int w = 0, h = 0;
  std::vector<uint32_t> back;
  ASSERT_TRUE(ReadPng(shared + "/shot.png", w, h, back));
  EXPECT_EQ(back, std::vector<uint32_t>{pixel});
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tolv
