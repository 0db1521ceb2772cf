// Colour conversion of decoded planes: YUV to RGB, grey samples, alpha.
#pragma once

#include <dav1d/headers.h>

#include <cstdint>

#include "avif/image.h"
#include "avif/planes.h"
#include "common/result.h"

namespace tw::avif {

enum class ColorMatrix : uint8_t { kBt601, kBt709, kBt2020, kSmpte240, kFcc, kIdentity, kYcgco };

struct MatrixChoice {
  ColorMatrix matrix = ColorMatrix::kBt601;
  bool full_range = false;
};

// Matrix and range from the picture's AV1 sequence header (BT.601 limited without one).
Result<MatrixChoice> choose_matrix(const Dav1dSequenceHeader* seq);

// The grey rule: a sample of `bits` bits to a 16-bit value (the 8-bit value is this >> 8).
uint16_t grey16(uint32_t sample, int bits, bool full_range);

// Packed RGB(A) rows from Y'CbCr, GBR or YCgCo planes; alpha is written at its maximum.
// `out_stride` is in bytes for yuv8_to_rgb and in samples for yuv16_to_rgb. The 16-bit
// output is widened from `bits` to 16 bits by repeating the top bits.
Result<bool> yuv8_to_rgb(const PlaneViews& planes, uint8_t* out, size_t out_len, size_t out_stride,
                         ChromaLayout layout, ColorMatrix matrix, bool full_range, bool alpha);
Result<bool> yuv16_to_rgb(const PlaneViews& planes, uint16_t* out, size_t out_len, size_t out_stride,
                          ChromaLayout layout, ColorMatrix matrix, bool full_range, bool alpha, int bits);

// Grey pictures, by the grey rule; into RGBA images with R = G = B and A = 0.
void luma_to_gray8(const PlaneView8& y, bool full_range, DecodedImage& image);
void luma_to_gray16(const PlaneView16& y, bool full_range, int bits, DecodedImage& image);
void luma_to_rgba8(const PlaneView8& y, bool full_range, DecodedImage& image);
void luma_to_rgba16(const PlaneView16& y, bool full_range, int bits, DecodedImage& image);

// Write the alpha channel of an RGBA8 or RGBA16 image from an alpha picture's luma.
Result<bool> attach_alpha8(DecodedImage& image, const PlaneView8& alpha, bool full_range, bool premultiplied);
Result<bool> attach_alpha16(DecodedImage& image, const PlaneView16& alpha, bool full_range, bool premultiplied,
                            int bits);

// Undo premultiplied alpha in place on one row of `width` pixels.
void unpremultiply(uint8_t* row, uint32_t width);
void unpremultiply16(uint16_t* row, uint32_t width);

}  // namespace tw::avif
