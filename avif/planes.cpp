#include "avif/planes.h"

#include <cstring>
#include <type_traits>

namespace tw::avif {
namespace {

Result<ChromaLayout> layout_of(const Dav1dPicture& p) {
  // Read as a plain number: a picture record holding any other value must be refused,
  // not loaded as an enumeration that cannot hold it.
  std::underlying_type_t<Dav1dPixelLayout> layout;
  std::memcpy(&layout, &p.p.layout, sizeof layout);
  switch (layout) {
    case DAV1D_PIXEL_LAYOUT_I400: return ChromaLayout::k400;
    case DAV1D_PIXEL_LAYOUT_I420: return ChromaLayout::k420;
    case DAV1D_PIXEL_LAYOUT_I422: return ChromaLayout::k422;
    case DAV1D_PIXEL_LAYOUT_I444: return ChromaLayout::k444;
  }
  return fail("unknown pixel layout");
}

bool depth_ok(int bpc) { return bpc == 8 || bpc == 10 || bpc == 12 || bpc == 16; }

// Stride in samples when the byte stride is usable for `width` samples, else 0.
size_t stride_in_samples(ptrdiff_t bytes, int bpc, uint32_t width) {
  if (bytes <= 0 || width < 1) return 0;
  if (bpc > 8 && (bytes & 1)) return 0;
  const size_t samples = bpc > 8 ? size_t(bytes) / 2 : size_t(bytes);
  return samples >= width ? samples : 0;
}

template <class T>
PlaneView<T> make_view(const T* samples, size_t stride, uint32_t w, uint32_t h) {
  return PlaneView<T>{samples, stride * h, stride, w, h};
}

}  // namespace

const uint16_t* plane_samples16(const void* plane, size_t samples, std::vector<uint16_t>& copy) {
  if ((reinterpret_cast<uintptr_t>(plane) & 1) == 0) return static_cast<const uint16_t*>(plane);
  copy.resize(samples);
  std::memcpy(copy.data(), plane, samples * 2);
  return copy.data();
}

Result<PlaneView16> plane_views16(const Dav1dPicture& p, int plane, std::vector<uint16_t>& copy) {
  auto layout = layout_of(p);
  if (!layout) return fail(layout.error());
  if (!depth_ok(p.p.bpc) || p.p.bpc == 8) return fail("bit depth");
  if (*layout == ChromaLayout::k400 || plane < 1 || plane > 2) return fail("missing plane");
  if (!p.data[plane]) return fail("missing plane");
  const uint32_t cw = chroma_size(uint32_t(p.p.w), chroma_shift_x(*layout));
  const uint32_t ch = chroma_size(uint32_t(p.p.h), chroma_shift_y(*layout));
  const size_t stride = p.p.w >= 1 ? stride_in_samples(p.stride[1], p.p.bpc, cw) : 0;
  if (stride == 0) return fail("stride");
  return make_view(plane_samples16(p.data[plane], stride * ch, copy), stride, cw, ch);
}

Result<PlaneViews> plane_views8(const Dav1dPicture& p) {
  auto layout = layout_of(p);
  if (!layout) return fail(layout.error());
  if (!depth_ok(p.p.bpc)) return fail("bit depth");
  if (!p.data[0]) return fail("missing plane");
  if (p.p.w < 1 || p.p.h < 1) return fail("stride");
  const uint32_t w = uint32_t(p.p.w), h = uint32_t(p.p.h);
  const bool wide = p.p.bpc > 8;
  const size_t ystride = stride_in_samples(p.stride[0], p.p.bpc, w);
  if (ystride == 0) return fail("stride");

  PlaneViews v;
  v.layout = *layout;
  v.bits = p.p.bpc;
  if (wide)
    v.y16 = make_view(plane_samples16(p.data[0], ystride * h, v.copies[0]), ystride, w, h);
  else
    v.y8 = make_view(static_cast<const uint8_t*>(p.data[0]), ystride, w, h);
  if (*layout == ChromaLayout::k400) {
    v.kind = wide ? PlanesKind::kGray16 : PlanesKind::kGray8;
    return v;
  }
  if (!p.data[1]) return fail("missing plane");
  const uint32_t cw = chroma_size(w, chroma_shift_x(*layout));
  const uint32_t ch = chroma_size(h, chroma_shift_y(*layout));
  const size_t cstride = stride_in_samples(p.stride[1], p.p.bpc, cw);
  if (cstride == 0) return fail("stride");
  if (!p.data[2]) return fail("missing plane");
  if (wide) {
    v.kind = PlanesKind::kYuv16;
    auto u = plane_views16(p, 1, v.copies[1]);
    auto vv = plane_views16(p, 2, v.copies[2]);
    if (!u) return fail(u.error());
    if (!vv) return fail(vv.error());
    v.u16 = *u;
    v.v16 = *vv;
  } else {
    v.kind = PlanesKind::kYuv8;
    v.u8 = make_view(static_cast<const uint8_t*>(p.data[1]), cstride, cw, ch);
    v.v8 = make_view(static_cast<const uint8_t*>(p.data[2]), cstride, cw, ch);
  }
  return v;
}

}  // namespace tw::avif
