// Writing a picture as a PNG file (8-bit RGB), for screenshots.
#pragma once
#include <cstdint>
#include <string>

namespace tolv {

// `pixels` holds width x height values 0xRRGGBB, row after row. Written to a temporary file
// that replaces `path` only when complete.
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels,
              std::string& error);

}  // namespace tolv
