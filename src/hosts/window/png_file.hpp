// Writing a picture as a PNG file: 8-bit RGB for screenshots, RGB with alpha for icons.
#pragma once
#include <cstdint>
#include <string>

namespace tolv {

// `pixels` holds width x height values 0xRRGGBB, row after row. Written to a temporary file
// that replaces `path` only when complete.
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels,
              std::string& error);
// The same with `pixels` as 0xAARRGGBB, the alpha kept.
bool WritePngWithAlpha(const std::string& path, int width, int height, const uint32_t* pixels,
                       std::string& error);

}  // namespace tolv
