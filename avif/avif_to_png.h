// Turns one AVIF still picture into a PNG file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tw {

// The PNG bytes of the picture in `input`, or nothing when it is not an AVIF still
// picture this program can read. One synchronous call; nothing is shared between calls,
// nothing is logged. The AV1 decoder's worker threads live only during the call.
std::optional<std::vector<uint8_t>> avif_to_png(std::span<const uint8_t> input);

}  // namespace tw
