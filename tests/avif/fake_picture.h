// Decoded pictures built by hand, so that plane checks and colour arithmetic can be tested
// on exact sample values without an encoder in between.
#pragma once

#include <dav1d/dav1d.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace avif_test {

struct FakePicture {
  Dav1dPicture pic{};
  Dav1dSequenceHeader seq{};
  std::vector<uint16_t> planes[3];  // 16-bit storage keeps even addresses for every depth

  FakePicture() = default;
  FakePicture(const FakePicture&) = delete;
  FakePicture& operator=(const FakePicture&) = delete;
};

using SampleFn = std::function<uint32_t(int plane, uint32_t x, uint32_t y)>;

// A picture of w x h luma samples in `layout` at `bits`, with its sequence header saying
// `mc` and `full_range`. `sample` gives every sample of every plane.
inline std::unique_ptr<FakePicture> fake_picture(Dav1dPixelLayout layout, int bits, uint32_t w, uint32_t h,
                                                 int mc, bool full_range, const SampleFn& sample) {
  auto f = std::make_unique<FakePicture>();
  f->seq.mtrx = Dav1dMatrixCoefficients(mc);
  f->seq.color_range = full_range ? 1 : 0;
  f->pic.seq_hdr = &f->seq;
  f->pic.p.w = int(w);
  f->pic.p.h = int(h);
  f->pic.p.layout = layout;
  f->pic.p.bpc = bits;
  const int sx = layout == DAV1D_PIXEL_LAYOUT_I420 || layout == DAV1D_PIXEL_LAYOUT_I422 ? 1 : 0;
  const int sy = layout == DAV1D_PIXEL_LAYOUT_I420 ? 1 : 0;
  const size_t bps = bits > 8 ? 2 : 1;
  for (int p = 0; p < 3; ++p) {
    if (p > 0 && layout == DAV1D_PIXEL_LAYOUT_I400) break;
    const uint32_t pw = p == 0 ? w : (w + (1u << sx) - 1) >> sx;
    const uint32_t ph = p == 0 ? h : (h + (1u << sy) - 1) >> sy;
    const size_t stride_bytes = ((pw * bps + 15) / 16) * 16 + 16;  // padded like a decoder would
    f->planes[p].assign((stride_bytes * ph + 1) / 2 + 1, 0);
    auto* base = reinterpret_cast<uint8_t*>(f->planes[p].data());
    for (uint32_t y = 0; y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x) {
        const uint32_t v = sample(p, x, y);
        if (bps == 2) {
          const uint16_t v16 = uint16_t(v);
          std::memcpy(base + y * stride_bytes + x * 2, &v16, 2);
        } else {
          base[y * stride_bytes + x] = uint8_t(v);
        }
      }
    f->pic.data[p] = base;
    f->pic.stride[p == 0 ? 0 : 1] = ptrdiff_t(stride_bytes);
  }
  return f;
}

}  // namespace avif_test
