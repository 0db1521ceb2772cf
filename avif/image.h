// A decoded picture as packed samples, and the step from decoder to picture.
#pragma once

#include <cstdint>
#include <vector>

#include "avif/decoder.h"
#include "common/result.h"

namespace tw::avif {

enum class ImageKind : uint8_t { kRgb8, kRgba8, kRgb16, kRgba16, kGray8, kGray16 };

inline int channels_of(ImageKind k) {
  switch (k) {
    case ImageKind::kRgb8: case ImageKind::kRgb16: return 3;
    case ImageKind::kRgba8: case ImageKind::kRgba16: return 4;
    case ImageKind::kGray8: case ImageKind::kGray16: return 1;
  }
  return 0;
}
inline bool is_16bit(ImageKind k) {
  return k == ImageKind::kRgb16 || k == ImageKind::kRgba16 || k == ImageKind::kGray16;
}

// Rows are packed: the stride (in pixels) equals the width. 8-bit kinds keep their
// samples in `samples8`, 16-bit kinds in `samples16`; both start zero-filled.
struct DecodedImage {
  ImageKind kind = ImageKind::kRgb8;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> samples8;
  std::vector<uint16_t> samples16;

  int channels() const { return channels_of(kind); }
  size_t row_samples() const { return size_t(stride) * size_t(channels()); }
};

// Allocates a zero-filled image once at its final size; fails when the size cannot be
// expressed in memory.
Result<DecodedImage> make_image(ImageKind kind, uint32_t width, uint32_t height);

// Decodes the colour item (and the alpha item when there is one) and converts them into
// one image. The decoder is released before it returns, on every path.
Result<DecodedImage> to_image(AvifDecoder decoder);

// The part of to_image after the colour picture is decoded: planes, matrix, range and
// conversion. `with_alpha` decides whether the image gets an alpha channel.
Result<DecodedImage> convert_colour(const Dav1dPicture& colour, bool with_alpha);

// Checks the alpha picture's colour description against the colour picture's matrix
// coefficients (0 when the colour picture had no sequence header) and writes its luma
// into the image's alpha channel.
Result<bool> attach_alpha(DecodedImage& image, const Dav1dPicture& alpha, int colour_matrix_coefficients,
                          bool premultiplied_alpha);

}  // namespace tw::avif
