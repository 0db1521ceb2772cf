// Our PNG against the colour equations worked out in floating point, sample by sample,
// from the planes that avifdec decodes. Here no tolerance is allowed: a sample must be the
// equations' value rounded to the nearest integer, except where the exact value lies within
// a millionth of a tie, where either neighbour is a correct rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "avif/avif_to_png.h"
#include "support.h"

using namespace avif_test;

namespace {

enum class Kind { kYcbcr, kYcgco, kIdentity, kGrey };

struct ArithmeticCase {
  const char* name;
  Kind kind;
  double kr, kb;
};

// A value at `bits` bits as our 8-bit output: widened to 16 bits, then the high byte.
uint32_t to8(uint32_t v, int bits) {
  if (bits == 8) return v;
  const uint32_t wide = (v << (16 - bits)) | (v >> (2 * bits - 16));
  return wide >> 8;
}

class MatchesEquations : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(MatchesEquations, EverySampleRoundsAsTheEquationsSay) {
  const ArithmeticCase& c = GetParam();
  const Y4m f = read_y4m(fixture_path(std::string(c.name) + ".y4m"));
  const auto png_bytes = tw::avif_to_png(fixture(std::string(c.name) + ".avif"));
  ASSERT_TRUE(png_bytes);
  const auto png = decode_png(*png_bytes);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, f.width);
  ASSERT_EQ(png->height, f.height);

  const int n = f.bits;
  const double max = double((1 << n) - 1), k = double(1 << (n - 8)), half = double(1 << (n - 1));
  int checked = 0, ties = 0, wrong = 0;
  std::string first_wrong;
  auto check = [&](double exact, uint32_t got, uint32_t x, uint32_t y, int ch) {
    if (std::abs(exact - std::floor(exact) - 0.5) < 1e-6) {
      // At a tie either neighbour is a correct rounding.
      ++ties;
      const double lo = std::clamp(std::floor(exact), 0.0, max), hi = std::clamp(std::ceil(exact), 0.0, max);
      if (got != to8(uint32_t(lo), n) && got != to8(uint32_t(hi), n)) ++wrong;
      return;
    }
    const double r = std::clamp(std::round(exact), 0.0, max);
    const uint32_t want = to8(uint32_t(r), n);
    ++checked;
    if (want != got && wrong++ == 0)
      first_wrong = "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(ch) +
                    ": want " + std::to_string(want) + " got " + std::to_string(got);
  };

  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint8_t* px = png->px(x, y);
      if (c.kind == Kind::kGrey) {
        // The grey rule in its own integer form.
        const uint64_t top = f.full_range ? uint64_t(max) : uint64_t(219 * k);
        const int64_t v = f.full_range ? int64_t(f.Y(x, y)) : std::max<int64_t>(0, int64_t(f.Y(x, y)) - int64_t(16 * k));
        const uint32_t g16 = uint32_t((std::min<uint64_t>(uint64_t(v), top) * 65535 + top / 2) / top);
        ++checked;
        if (px[0] != (g16 >> 8) || px[1] != px[0] || px[2] != px[0]) ++wrong;
        continue;
      }
      const double Y = f.Y(x, y), U = f.U(x, y), V = f.V(x, y);
      if (c.kind == Kind::kIdentity) {
        auto stretch = [&](double s) { return f.full_range ? s : (s - 16 * k) * max / (219 * k); };
        check(stretch(V), px[0], x, y, 0);
        check(stretch(Y), px[1], x, y, 1);
        check(stretch(U), px[2], x, y, 2);
        continue;
      }
      const double yn = f.full_range ? Y / max : (Y - 16 * k) / (219 * k);
      const double un = f.full_range ? (U - half) / max : (U - half) / (224 * k);
      const double vn = f.full_range ? (V - half) / max : (V - half) / (224 * k);
      double R, G, B;
      if (c.kind == Kind::kYcgco) {
        const double t = yn - un;
        G = yn + un;
        B = t - vn;
        R = t + vn;
      } else {
        R = yn + 2 * (1 - c.kr) * vn;
        B = yn + 2 * (1 - c.kb) * un;
        G = (yn - c.kr * R - c.kb * B) / (1 - c.kr - c.kb);
      }
      check(R * max, px[0], x, y, 0);
      check(G * max, px[1], x, y, 1);
      check(B * max, px[2], x, y, 2);
    }
  }
  EXPECT_EQ(wrong, 0) << first_wrong;
  EXPECT_GE(checked, int(f.width * f.height));
  EXPECT_LT(ties, checked / 20);
}

const ArithmeticCase kCases[] = {
    {"rgb420_8bit_33x17", Kind::kYcbcr, 0.299, 0.114},
    {"rgb422_8bit_33x17", Kind::kYcbcr, 0.299, 0.114},
    {"rgb420_8bit_limited_37x21", Kind::kYcbcr, 0.299, 0.114},
    {"rgb420_10bit_37x21", Kind::kYcbcr, 0.299, 0.114},
    {"rgb420_12bit_limited_37x21", Kind::kYcbcr, 0.299, 0.114},
    {"bt709_420_8bit_37x21", Kind::kYcbcr, 0.2126, 0.0722},
    // Matrix coefficients 2 (unspecified) convert as BT.601.
    {"unspecified_420_8bit_37x21", Kind::kYcbcr, 0.299, 0.114},
    {"fcc_420_8bit_37x21", Kind::kYcbcr, 0.30, 0.11},
    {"smpte240_420_8bit_37x21", Kind::kYcbcr, 0.212, 0.087},
    {"bt2020_420_10bit_37x21", Kind::kYcbcr, 0.2627, 0.0593},
    {"ycgco_420_8bit_37x21", Kind::kYcgco, 0, 0},
    {"ycgco_444_10bit_37x21", Kind::kYcgco, 0, 0},
    {"identity_444_8bit_limited_37x21", Kind::kIdentity, 0, 0},
    {"mono_10bit_37x21", Kind::kGrey, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Planes, MatchesEquations, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
