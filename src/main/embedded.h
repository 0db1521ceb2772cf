// The files built into the program image: the page and store previews (Brotli streams)
// and the application icons (plain PNG).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// The compressed stream stored under a key such as "/slatedeck.html"; none when absent.
std::optional<std::span<const uint8_t>> embedded_stream(std::string_view key);

// Decompresses one Brotli stream; none when it is damaged.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> stream);

// An icon file by name ("16x16.png"); empty when absent.
std::span<const uint8_t> embedded_icon(std::string_view name);

}  // namespace tw
