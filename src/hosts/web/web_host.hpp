// The browser host: the 80 x 25 text screen on a canvas of the page, keys and the mouse from the
// page's events, the speaker through Web Audio, and waits that yield to the browser. Built with
// emscripten; the page's half is page.js.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/host.hpp"

namespace tolv {

// The page itself takes the speaker's volume from its address.
struct WebOptions {
  // The console font's 256 glyphs as packed at build time (see glyph_pack.cpp).
  std::string glyphsPath = "/tolv/cp437-glyphs.bin";
  // Called whenever the game waits: saves what would be saved when the game leaves.
  std::function<void()> keepFiles;
};

// The page keeps the program's files in the browser's storage, shared by the page's tabs: a save
// holds their lock, with the files read in again, from Hold to Release.
void HoldStoredFiles();
void ReleaseStoredFiles();

// The line beside the screen that says where a replay is and its speed.
void ShowReplayStatus(const std::string& line);

// nullptr and a message when the packed font cannot be read.
std::unique_ptr<Host> CreateWebHost(const WebOptions& options, std::string& error);

}  // namespace tolv
