// A minimal PNG encoder: 8-bit samples, Sub filter on every row, zlib level 6.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace tw::avif {

enum class PngColourType : uint8_t { kGrey = 0, kTruecolour = 2, kTruecolourAlpha = 6 };

// Writes the signature, IHDR, the filtered rows as one zlib stream in IDAT chunks, and
// IEND; no other chunk. `raster` holds exactly height rows of width pixels, packed.
// Large pictures are compressed in pieces on up to `threads` threads; the bytes written
// do not depend on the number of threads.
Result<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height, PngColourType colour_type,
                                        std::span<const uint8_t> raster, int threads = 1);

}  // namespace tw::avif
