#include "avif/colour.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw::avif {
namespace {

// Luma coefficients Kr and Kb of the Y'CbCr matrices.
struct LumaCoefficients {
  double kr, kb;
};

LumaCoefficients coefficients(ColorMatrix m) {
  switch (m) {
    case ColorMatrix::kBt709: return {0.2126, 0.0722};
    case ColorMatrix::kBt2020: return {0.2627, 0.0593};
    case ColorMatrix::kSmpte240: return {0.212, 0.087};
    case ColorMatrix::kFcc: return {0.30, 0.11};
    default: return {0.299, 0.114};
  }
}

// Each output channel is y(Y) + a(U) + b(V) in units of the output's least significant
// bit, kept in fixed point with 32 fractional bits so that only the final step rounds.
// The half for rounding to nearest is folded into the luma table.
constexpr int kFracBits = 32;
constexpr double kOne = 4294967296.0;  // 2^32

int64_t fixed(double v) { return int64_t(std::llround(v * kOne)); }

struct Tables {
  std::vector<int64_t> y, ru, rv, gu, gv, bu, bv;
};

Tables build_tables(ColorMatrix m, bool full, int bits) {
  const size_t n = size_t(1) << bits;
  const double max = double(n - 1);
  const double k = double(1 << (bits - 8));  // 2^(n-8)
  const double half = double(n / 2);
  Tables t;
  for (auto* v : {&t.y, &t.ru, &t.rv, &t.gu, &t.gv, &t.bu, &t.bv}) v->assign(n, 0);
  const LumaCoefficients c = coefficients(m);
  const double cr_r = 2 * (1 - c.kr), cb_b = 2 * (1 - c.kb);
  const double g_div = 1 - c.kr - c.kb;
  for (size_t s = 0; s < n; ++s) {
    const double luma = full ? double(s) : (double(s) - 16 * k) * max / (219 * k);
    const double chroma = full ? double(s) - half : (double(s) - half) * max / (224 * k);
    t.y[s] = fixed(luma + 0.5);
    if (m == ColorMatrix::kYcgco) {
      // U carries Cg and V carries Co: R = Y - Cg + Co, G = Y + Cg, B = Y - Cg - Co.
      t.ru[s] = fixed(-chroma);
      t.rv[s] = fixed(chroma);
      t.gu[s] = fixed(chroma);
      t.bu[s] = fixed(-chroma);
      t.bv[s] = fixed(-chroma);
    } else {
      // R = Y + 2(1-Kr)Cr, B = Y + 2(1-Kb)Cb, and G = (Y - Kr R - Kb B) / (1 - Kr - Kb),
      // which is Y minus the two chroma terms below.
      t.rv[s] = fixed(cr_r * chroma);
      t.bu[s] = fixed(cb_b * chroma);
      t.gu[s] = fixed(-c.kb * cb_b * chroma / g_div);
      t.gv[s] = fixed(-c.kr * cr_r * chroma / g_div);
    }
  }
  return t;
}

inline uint32_t round_clamp(int64_t v, int64_t max) {
  v >>= kFracBits;
  return uint32_t(v < 0 ? 0 : (v > max ? max : v));
}

// Widen an n-bit value to 16 bits by repeating its top bits.
inline uint32_t widen(uint32_t v, int bits) {
  return bits == 16 ? v : (v << (16 - bits)) | (v >> (2 * bits - 16));
}

template <class In>
bool plane_fits(const PlaneView<In>& v, uint32_t w, uint32_t h) {
  return v.width >= w && v.height >= h && view_plane(v);
}

template <class In, class Out>
Result<bool> convert(const PlaneView<In>& Y, const PlaneView<In>& U, const PlaneView<In>& V, Out* out, size_t out_len,
                     size_t out_stride, ChromaLayout layout, ColorMatrix matrix, bool full, bool alpha, int bits,
                     bool widen_to_16) {
  if (layout == ChromaLayout::k400) return fail("missing plane");
  if (matrix == ColorMatrix::kIdentity && layout != ChromaLayout::k444)
    return fail("identity matrix with chroma subsampling");
  if (matrix == ColorMatrix::kYcgco && bits == 16) return fail("YCgCo at this depth");
  const uint32_t w = Y.width, h = Y.height;
  const int sx = chroma_shift_x(layout), sy = chroma_shift_y(layout);
  const int ch = alpha ? 4 : 3;
  if (w == 0 || h == 0) return fail("empty picture");
  if (!plane_fits(Y, w, h) || !plane_fits(U, chroma_size(w, sx), chroma_size(h, sy)) ||
      !plane_fits(V, chroma_size(w, sx), chroma_size(h, sy)))
    return fail("planes too small");
  if (out_stride < size_t(w) * ch || out_len < out_stride * (size_t(h) - 1) + size_t(w) * ch)
    return fail("output too small");

  const uint32_t max = (1u << bits) - 1;
  const uint32_t top = widen_to_16 ? widen(max, bits) : max;
  auto put = [&](uint32_t v) { return Out(widen_to_16 ? widen(v, bits) : v); };

  if (matrix == ColorMatrix::kIdentity) {
    // G from Y, B from U, R from V; limited range is stretched to the full scale.
    std::vector<uint32_t> map(size_t(max) + 1);
    const double k = double(1 << (bits - 8));
    for (uint32_t s = 0; s <= max; ++s) {
      if (full) {
        map[s] = s;
      } else {
        const double v = std::round((double(s) - 16 * k) * double(max) / (219 * k));
        map[s] = uint32_t(std::clamp(v, 0.0, double(max)));
      }
    }
    for (uint32_t y = 0; y < h; ++y) {
      const In* yr = Y.row(y);
      const In* ur = U.row(y);
      const In* vr = V.row(y);
      Out* o = out + size_t(y) * out_stride;
      for (uint32_t x = 0; x < w; ++x, o += ch) {
        o[0] = put(map[std::min<uint32_t>(vr[x], max)]);
        o[1] = put(map[std::min<uint32_t>(yr[x], max)]);
        o[2] = put(map[std::min<uint32_t>(ur[x], max)]);
        if (alpha) o[3] = Out(top);
      }
    }
    return true;
  }

  const Tables t = build_tables(matrix, full, bits);
  const int64_t m = max;
  for (uint32_t y = 0; y < h; ++y) {
    const In* yr = Y.row(y);
    const In* ur = U.row(y >> sy);
    const In* vr = V.row(y >> sy);
    Out* o = out + size_t(y) * out_stride;
    for (uint32_t x = 0; x < w; ++x, o += ch) {
      // Each chroma sample serves every luma sample of the block it covers.
      const uint32_t ys = std::min<uint32_t>(yr[x], max);
      const uint32_t us = std::min<uint32_t>(ur[x >> sx], max);
      const uint32_t vs = std::min<uint32_t>(vr[x >> sx], max);
      const int64_t yv = t.y[ys];
      o[0] = put(round_clamp(yv + t.ru[us] + t.rv[vs], m));
      o[1] = put(round_clamp(yv + t.gu[us] + t.gv[vs], m));
      o[2] = put(round_clamp(yv + t.bu[us] + t.bv[vs], m));
      if (alpha) o[3] = Out(top);
    }
  }
  return true;
}

// The grey rule for every sample value of a depth, as 16-bit results.
std::vector<uint16_t> grey_table(int bits, bool full) {
  const uint32_t n = 1u << bits;
  std::vector<uint16_t> t(n);
  for (uint32_t s = 0; s < n; ++s) t[s] = grey16(s, bits, full);
  return t;
}

template <class In>
void luma_to_image(const PlaneView<In>& y, bool full, int bits, DecodedImage& img) {
  const std::vector<uint16_t> table = grey_table(bits, full);
  const uint32_t max = (1u << bits) - 1;
  const int ch = img.channels();
  const bool wide = is_16bit(img.kind);
  const uint32_t w = std::min(img.width, y.width), h = std::min(img.height, y.height);
  for (uint32_t r = 0; r < h; ++r) {
    const In* src = y.row(r);
    if (wide) {
      uint16_t* o = img.samples16.data() + size_t(r) * img.row_samples();
      for (uint32_t x = 0; x < w; ++x, o += ch) {
        const uint16_t g = table[std::min<uint32_t>(src[x], max)];
        o[0] = g;
        if (ch == 4) o[1] = o[2] = g;  // A stays 0 until the alpha picture arrives
      }
    } else {
      uint8_t* o = img.samples8.data() + size_t(r) * img.row_samples();
      for (uint32_t x = 0; x < w; ++x, o += ch) {
        const uint8_t g = uint8_t(table[std::min<uint32_t>(src[x], max)] >> 8);
        o[0] = g;
        if (ch == 4) o[1] = o[2] = g;
      }
    }
  }
}

template <class In>
Result<bool> attach(DecodedImage& img, const PlaneView<In>& a, bool full, bool premultiplied, int bits) {
  if (img.kind != ImageKind::kRgba8 && img.kind != ImageKind::kRgba16) return fail("image has no alpha channel");
  const uint32_t rows = std::min(img.height, a.height);
  // The width is the same for every row pair, so this is decided before anything is written.
  if (rows > 0 && a.width != img.width) return fail("invalid alpha size");
  if (!view_plane(a)) return fail("alpha plane too small");
  const std::vector<uint16_t> table = grey_table(bits, full);
  const uint32_t max = (1u << bits) - 1;
  for (uint32_t r = 0; r < rows; ++r) {
    const In* src = a.row(r);
    if (img.kind == ImageKind::kRgba16) {
      uint16_t* row = img.samples16.data() + size_t(r) * img.row_samples();
      for (uint32_t x = 0; x < img.width; ++x) row[4 * x + 3] = table[std::min<uint32_t>(src[x], max)];
      if (premultiplied) unpremultiply16(row, img.width);
    } else {
      uint8_t* row = img.samples8.data() + size_t(r) * img.row_samples();
      for (uint32_t x = 0; x < img.width; ++x) row[4 * x + 3] = uint8_t(table[std::min<uint32_t>(src[x], max)] >> 8);
      if (premultiplied) unpremultiply(row, img.width);
    }
  }
  return true;
}

}  // namespace

Result<MatrixChoice> choose_matrix(const Dav1dSequenceHeader* seq) {
  if (!seq) return MatrixChoice{ColorMatrix::kBt601, false};
  MatrixChoice c;
  c.full_range = seq->color_range != 0;
  switch (int(seq->mtrx)) {
    case 0: c.matrix = ColorMatrix::kIdentity; break;
    case 1: c.matrix = ColorMatrix::kBt709; break;
    case 4: c.matrix = ColorMatrix::kFcc; break;
    case 7: c.matrix = ColorMatrix::kSmpte240; break;
    case 8: c.matrix = ColorMatrix::kYcgco; break;
    case 9: case 10: c.matrix = ColorMatrix::kBt2020; break;  // both by the non-constant-luminance equations
    case 11: case 12: case 13: case 14: return fail("matrix coefficients");
    default: c.matrix = ColorMatrix::kBt601; break;  // 2, 3, 5, 6, 15 and above
  }
  return c;
}

uint16_t grey16(uint32_t s, int bits, bool full) {
  const uint32_t k = 1u << (bits - 8);
  const uint64_t top = full ? (1u << bits) - 1 : 219u * k;
  const uint64_t v = full ? s : (s > 16 * k ? s - 16 * k : 0);
  return uint16_t((std::min<uint64_t>(v, top) * 65535 + top / 2) / top);
}

Result<bool> yuv8_to_rgb(const PlaneViews& p, uint8_t* out, size_t out_len, size_t out_stride, ChromaLayout layout,
                         ColorMatrix matrix, bool full, bool alpha) {
  if (p.kind != PlanesKind::kYuv8) return fail("missing plane");
  return convert(p.y8, p.u8, p.v8, out, out_len, out_stride, layout, matrix, full, alpha, 8, false);
}

Result<bool> yuv16_to_rgb(const PlaneViews& p, uint16_t* out, size_t out_len, size_t out_stride, ChromaLayout layout,
                          ColorMatrix matrix, bool full, bool alpha, int bits) {
  if (p.kind != PlanesKind::kYuv16) return fail("missing plane");
  if (bits != 10 && bits != 12 && bits != 16) return fail("bit depth");
  return convert(p.y16, p.u16, p.v16, out, out_len, out_stride, layout, matrix, full, alpha, bits, true);
}

void luma_to_gray8(const PlaneView8& y, bool full, DecodedImage& img) { luma_to_image(y, full, 8, img); }
void luma_to_gray16(const PlaneView16& y, bool full, int bits, DecodedImage& img) { luma_to_image(y, full, bits, img); }
void luma_to_rgba8(const PlaneView8& y, bool full, DecodedImage& img) { luma_to_image(y, full, 8, img); }
void luma_to_rgba16(const PlaneView16& y, bool full, int bits, DecodedImage& img) { luma_to_image(y, full, bits, img); }

Result<bool> attach_alpha8(DecodedImage& img, const PlaneView8& a, bool full, bool premultiplied) {
  return attach(img, a, full, premultiplied, 8);
}

Result<bool> attach_alpha16(DecodedImage& img, const PlaneView16& a, bool full, bool premultiplied, int bits) {
  return attach(img, a, full, premultiplied, bits);
}

void unpremultiply(uint8_t* row, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, row += 4) {
    const uint32_t a = row[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) row[c] = uint8_t(std::min<uint32_t>(row[c] * 255u / a, 255u));
  }
}

void unpremultiply16(uint16_t* row, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, row += 4) {
    const uint32_t a = row[3];
    if (a == 0 || a == 65535) continue;
    for (int c = 0; c < 3; ++c) row[c] = uint16_t(std::min<uint64_t>(uint64_t(row[c]) * 65535u / a, 65535u));
  }
}

}  // namespace tw::avif
