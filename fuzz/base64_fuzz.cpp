// Base64 text comes from the store (the pictures inside a pack, the signature line).
// Decoding accepts only canonical text, so whatever decodes must encode back to the very
// same text; and any bytes must survive encoding and decoding unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto bytes = tw::base64_decode(text)) {
    if (bytes->size() > size / 4 * 3) __builtin_trap();
    std::string again;
    tw::base64_encode_to(*bytes, again);
    if (again != text) __builtin_trap();
  }

  const std::span<const uint8_t> input(data, size);
  std::string encoded = "kept";  // encoding appends to what is there
  tw::base64_encode_to(input, encoded);
  if (encoded.size() != 4 + tw::base64_encoded_size(size) || !encoded.starts_with("kept")) __builtin_trap();
  const auto decoded = tw::base64_decode(std::string_view(encoded).substr(4));
  if (!decoded || !std::equal(decoded->begin(), decoded->end(), input.begin(), input.end())) __builtin_trap();
  return 0;
}
