// Digests used across the program (SHA-256 for content addresses and chains,
// SHA-384 for migration checksums, SHA-1 only for name-based UUIDs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

std::vector<std::uint8_t> sha256(std::string_view data);
std::vector<std::uint8_t> sha384(std::string_view data);
std::vector<std::uint8_t> sha1(std::string_view data);
std::string sha256Hex(std::string_view data);
std::string toHex(const std::vector<std::uint8_t>& bytes);

}  // namespace zorvik
