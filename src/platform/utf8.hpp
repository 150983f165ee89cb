// UTF-8, decoded and encoded in one place for every host: typed text, font tables, screen text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tolv {

struct Utf8Step {
  enum Status {
    Ok,          // cp is the code point of the first `length` bytes
    Incomplete,  // the `length` bytes there are a valid start: more must come
    Invalid,     // the first `length` bytes (at least one) can never be a character
  } status = Invalid;
  char32_t cp = 0;
  size_t length = 1;
};

// The first character of data[0..size), size > 0. Overlong forms, surrogates and code points
// above U+10FFFF are invalid. An invalid sequence is only as long as its valid start, so the byte
// that broke it is read again on its own: the same whether the bytes come whole or in pieces.
Utf8Step DecodeUtf8(const uint8_t* data, size_t size);
inline Utf8Step DecodeUtf8(const std::string& s, size_t at) {
  return DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()) + at, s.size() - at);
}

void AppendUtf8(std::string& out, char32_t cp);

}  // namespace tolv
