#include "avif/raster.h"

#include <algorithm>

namespace tw::avif {

Raster to_raster(DecodedImage image) {
  Raster r;
  r.width = image.width;
  r.height = image.height;
  switch (image.kind) {
    case ImageKind::kRgb8: case ImageKind::kRgb16: r.colour_type = PngColourType::kTruecolour; break;
    case ImageKind::kRgba8: case ImageKind::kRgba16: r.colour_type = PngColourType::kTruecolourAlpha; break;
    case ImageKind::kGray8: case ImageKind::kGray16: r.colour_type = PngColourType::kGrey; break;
  }
  const size_t row = size_t(image.width) * size_t(image.channels());
  if (!is_16bit(image.kind) && image.stride == image.width) {
    r.bytes = std::move(image.samples8);
    return r;
  }
  r.bytes.resize(row * image.height);
  uint8_t* out = r.bytes.data();
  for (uint32_t y = 0; y < image.height; ++y, out += row) {
    const size_t from = size_t(y) * image.row_samples();
    if (is_16bit(image.kind)) {
      const uint16_t* src = image.samples16.data() + from;
      for (size_t i = 0; i < row; ++i) out[i] = uint8_t(src[i] >> 8);
    } else {
      const uint8_t* src = image.samples8.data() + from;
      std::copy(src, src + row, out);
    }
  }
  return r;
}

}  // namespace tw::avif
