// Reduction of a decoded image to the 8-bit raster that the PNG step encodes.
#pragma once

#include <cstdint>
#include <vector>

#include "avif/image.h"
#include "avif/png_writer.h"

namespace tw::avif {

struct Raster {
  PngColourType colour_type = PngColourType::kTruecolour;
  std::vector<uint8_t> bytes;  // height rows of width x channels bytes, no gaps
};

// 8-bit samples as they are; 16-bit samples by their high byte (no rounding).
Raster to_raster(const DecodedImage& image);

}  // namespace tw::avif
