// Base64 in the standard alphabet with padding (RFC 4648), strict on input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Accepts only canonical text: a length that is a multiple of four, alphabet characters,
// "=" only as the final one or two characters, and zero bits where padding leaves bits
// unused. No whitespace. The empty text decodes to no bytes.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

// Number of characters base64_encode produces for n bytes.
constexpr std::size_t base64_encoded_size(std::size_t n) { return (n + 2) / 3 * 4; }

// Appends the padded encoding of the bytes to out.
void base64_encode_to(std::span<const uint8_t> bytes, std::string& out);

}  // namespace tw
