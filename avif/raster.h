// Reduction of a decoded image to the 8-bit raster that the PNG step encodes.
#pragma once

#include <cstdint>
#include <vector>

#include "avif/image.h"
#include "avif/png_writer.h"

namespace tw::avif {

struct Raster {
  PngColourType colour_type = PngColourType::kTruecolour;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;  // height rows of width x channels bytes, no gaps
};

// 8-bit samples as they are; 16-bit samples by their high byte (no rounding). The image
// is consumed: packed 8-bit samples already are the raster and are taken over without a
// copy, 16-bit samples are released as soon as they are reduced.
Raster to_raster(DecodedImage image);

}  // namespace tw::avif
