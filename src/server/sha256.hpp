// SHA-256, for keeping the rooms' tokens and secrets as digests only.
#pragma once
#include <string>

namespace tolv::server {

// The digest of text, as 64 hexadecimal digits.
std::string Sha256Hex(const std::string& text);

}  // namespace tolv::server
