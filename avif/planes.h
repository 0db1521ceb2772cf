// Views of a decoded picture's planes, read in place.
#pragma once

#include <dav1d/dav1d.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/result.h"

namespace tw::avif {

enum class ChromaLayout : uint8_t { k420 = 0, k422 = 1, k444 = 2, k400 = 3 };

// Horizontal and vertical subsampling shifts of the chroma planes.
inline int chroma_shift_x(ChromaLayout l) { return l == ChromaLayout::k420 || l == ChromaLayout::k422 ? 1 : 0; }
inline int chroma_shift_y(ChromaLayout l) { return l == ChromaLayout::k420 ? 1 : 0; }
inline uint32_t chroma_size(uint32_t luma, int shift) { return uint32_t((uint64_t(luma) + (1u << shift) - 1) >> shift); }

template <class T>
struct PlaneView {
  const T* samples = nullptr;
  size_t length = 0;  // stride * rows, in samples
  size_t stride = 0;  // in samples
  uint32_t width = 0;
  uint32_t height = 0;

  const T* row(uint32_t y) const { return samples + size_t(y) * stride; }
};
using PlaneView8 = PlaneView<uint8_t>;
using PlaneView16 = PlaneView<uint16_t>;

enum class PlanesKind : uint8_t { kYuv8, kGray8, kYuv16, kGray16 };

struct PlaneViews {
  PlanesKind kind = PlanesKind::kYuv8;
  ChromaLayout layout = ChromaLayout::k420;
  int bits = 8;
  // The 8-bit kinds fill y8/u8/v8, the 16-bit kinds y16/u16/v16 (samples at their own
  // depth: a 10-bit sample is 0 .. 1023). Grey kinds have no chroma.
  PlaneView8 y8, u8, v8;
  PlaneView16 y16, u16, v16;
  // Copies of 16-bit planes that did not start at an even address.
  std::vector<uint16_t> copies[3];

  PlaneViews() = default;
  PlaneViews(PlaneViews&&) = default;  // moving keeps the copies' buffers where they are
  PlaneViews& operator=(PlaneViews&&) = default;
  PlaneViews(const PlaneViews&) = delete;
  PlaneViews& operator=(const PlaneViews&) = delete;
};

// Checks layout, depth, presence of the planes and their strides, then describes them.
Result<PlaneViews> plane_views8(const Dav1dPicture& picture);

// The view of chroma plane 1 (U) or 2 (V) of a picture of more than 8 bits.
Result<PlaneView16> plane_views16(const Dav1dPicture& picture, int plane, std::vector<uint16_t>& copy);

// A plane of a picture of more than 8 bits as 16-bit samples; copied into `copy` when its
// first byte is at an odd address.
const uint16_t* plane_samples16(const void* plane, size_t samples, std::vector<uint16_t>& copy);

// True when the view really holds its width x height rectangle.
template <class T>
bool view_plane(const PlaneView<T>& v) {
  if (v.width == 0 || v.height == 0) return true;
  if (!v.samples || v.stride < v.width) return false;
  return v.length >= v.stride * (size_t(v.height) - 1) + v.width;
}

}  // namespace tw::avif
