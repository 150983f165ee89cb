/*
 * Packs a picture into a complete PNG in memory and hands it to WriteFileReplacing in one call.
 * Both public functions go through Write, which turns the pixels into filter-prefixed rows,
 * compresses them with zlib in one go and wraps the result in chunks. A failed compression returns
 * before the path is touched.
 */
#include "hosts/window/png_file.hpp"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/file_write.hpp"

namespace tolv {

namespace {

// Most significant byte first, as PNG wants: 640 becomes 00 00 02 80.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts only the data, while the CRC covers type and data but not the length, so start
// is taken after the length is written. With empty data, as for IEND, the CRC covers the four type
// letters alone.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

bool Write(const std::string& path, int width, int height, const uint32_t* pixels, bool alpha,
           std::string& error) {
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + width * channels));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      // The alpha, the pixel's top byte, goes last; without alpha that byte is dropped.
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
      if (alpha) raw.push_back(static_cast<uint8_t>(p >> 24));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
      Z_OK) {
    error = "cannot compress the picture";
    return false;
  }
  // compress2 took packedSize as the room available and left the length used; the unused tail must
  // not get into IDAT.
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  // 8 bits, RGB or RGBA, deflate, no filter, no interlace
  header.insert(header.end(), {8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});

  // Through a new temporary file of a name nobody can guess, renamed over only a file the player
  // may write: a link planted at a guessable name beside it would have been followed.
  if (const int err = WriteFileReplacing(path, png.data(), png.size(), 0666, true)) {
    error = "cannot write " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels,
              std::string& error) {
  return Write(path, width, height, pixels, false, error);
}

bool WritePngWithAlpha(const std::string& path, int width, int height, const uint32_t* pixels,
                       std::string& error) {
  return Write(path, width, height, pixels, true, error);
}

}  // namespace tolv
