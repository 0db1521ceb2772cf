// Whole conversions of encoded pictures, compared with an independent decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "avif/avif_to_png.h"
#include "support.h"

using namespace avif_test;

namespace {

Png convert_fixture(const std::string& name) {
  const auto png = tw::avif_to_png(fixture(name));
  if (!png) throw std::runtime_error(name + ": no PNG");
  auto decoded = decode_png(*png);
  if (!decoded) throw std::runtime_error(name + ": our PNG does not decode");
  return *decoded;
}

// The reference decodes come from avifdec with nearest chroma upsampling, so both sides
// use each chroma sample for its whole block. What remains is arithmetic: avifdec converts
// through libyuv's or its own fixed point and rounds 16-bit output from floating point,
// while we round once at the picture's depth, keep the top byte, and unpremultiply by
// rounding down. Those differences stay within 2 steps of 8 bits on every sample.
constexpr int kTolerance = 2;

struct Diff {
  int max = 0;
  size_t where = 0;
};

// Largest difference per sample. For premultiplied pictures the colour is compared as
// shown over black (colour x alpha / 255): undoing premultiplication divides by alpha and
// so magnifies a rounding step of the colour by up to 255 where alpha is 1.
Diff compare(const Png& ours, const Png& ref, bool premultiplied) {
  Diff d;
  for (size_t i = 0; i < ours.rgba.size(); ++i) {
    int a = ours.rgba[i], b = ref.rgba[i];
    if (premultiplied && i % 4 != 3) {
      const size_t alpha_at = i - i % 4 + 3;
      a = a * ours.rgba[alpha_at] / 255;
      b = b * ref.rgba[alpha_at] / 255;
    }
    const int diff = std::abs(a - b);
    if (diff > d.max) d = {diff, i};
  }
  return d;
}

struct FixtureCase {
  const char* name;
  int colour_type;  // 0 grey, 2 RGB, 6 RGBA
  bool premultiplied;
};

class ConvertsLikeReference : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ConvertsLikeReference, PixelsMatchIndependentDecode) {
  const FixtureCase& c = GetParam();
  const std::string base = std::string(c.name);
  const Png ours = convert_fixture(base + ".avif");
  const auto ref = decode_png(fixture(base + ".ref.png"));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ours.colour_type, c.colour_type);
  EXPECT_EQ(ours.bit_depth, 8);
  ASSERT_EQ(ours.width, ref->width);
  ASSERT_EQ(ours.height, ref->height);
  const Diff d = compare(ours, *ref, c.premultiplied);
  EXPECT_LE(d.max, kTolerance) << "max " << d.max << " ours " << int(ours.rgba[d.where]) << " ref " << int(ref->rgba[d.where]) << " at sample " << d.where << " (pixel " << d.where / 4 << ", channel "
                               << d.where % 4 << ")";
}

const FixtureCase kFixtures[] = {
    {"rgb420_8bit_37x21", 2, false},
    {"rgb422_8bit_37x21", 2, false},
    {"rgb444_8bit_37x21", 2, false},
    {"rgb420_10bit_37x21", 2, false},
    {"rgb422_10bit_37x21", 2, false},
    {"rgb444_12bit_37x21", 2, false},
    {"rgb420_12bit_limited_37x21", 2, false},
    {"rgb420_8bit_limited_37x21", 2, false},
    {"rgb420_8bit_33x17", 2, false},
    {"rgb422_8bit_33x17", 2, false},
    {"rgb420_8bit_1x1", 2, false},
    {"rgb420_8bit_3x5", 2, false},
    {"rgb420_8bit_64x32", 2, false},
    {"mono_8bit_37x21", 0, false},
    {"mono_8bit_limited_37x21", 0, false},
    {"mono_10bit_37x21", 0, false},
    {"mono_alpha_8bit_37x21", 6, false},
    {"mono_alpha_10bit_37x21", 6, false},
    {"alpha_8bit_444_37x21", 6, false},
    {"alpha_8bit_420_33x17", 6, false},
    {"alpha_10bit_420_37x21", 6, false},
    {"alpha_12bit_limited_444_37x21", 6, false},
    {"premultiplied_8bit_444_37x21", 6, true},
    {"premultiplied_10bit_420_37x21", 6, true},
    {"identity_444_8bit_37x21", 2, false},
    {"identity_444_8bit_limited_37x21", 2, false},
    {"identity_444_10bit_37x21", 2, false},
    {"bt709_420_8bit_37x21", 2, false},
    {"fcc_420_8bit_37x21", 2, false},
    {"smpte240_420_8bit_37x21", 2, false},
    {"ycgco_420_8bit_37x21", 2, false},
    {"ycgco_444_10bit_37x21", 2, false},
    {"bt2020_420_10bit_37x21", 2, false},
    {"bt601_420_8bit_37x21", 2, false},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertsLikeReference, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
