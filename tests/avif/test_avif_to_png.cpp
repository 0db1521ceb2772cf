// Whole conversions of encoded pictures, compared with an independent decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "avif/avif_to_png.h"
#include "avif/container.h"
#include "avif/decoder.h"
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
// through its own fixed point (or libyuv's) and makes its 16-bit output by rounding from
// floating point, while we round once at the picture's depth and keep the top byte. That
// leaves at most one step of 8 bits on any sample. The exact arithmetic is checked
// without tolerance against the equations in test_arithmetic.cpp.
constexpr int kTolerance = 1;
// Premultiplied pictures are compared as shown over black (colour x alpha / 255): undoing
// premultiplication divides by alpha, which magnifies a one-step difference of the colour
// by up to 255 where alpha is 1, and avifdec rounds the division where we round down. The
// extra rounding of the comparison itself adds one more step.
constexpr int kPremultipliedTolerance = 2;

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
  EXPECT_LE(d.max, c.premultiplied ? kPremultipliedTolerance : kTolerance) << "max " << d.max << " ours " << int(ours.rgba[d.where]) << " ref " << int(ref->rgba[d.where]) << " at sample " << d.where << " (pixel " << d.where / 4 << ", channel "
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

namespace {

// Offset of the size field of the first box of this type in a file (the type follows it).
size_t box_at(const Bytes& file, const std::string& type) {
  for (size_t i = 4; i + 4 <= file.size(); ++i)
    if (std::equal(type.begin(), type.end(), file.begin() + ptrdiff_t(i))) return i - 4;
  throw std::runtime_error("no " + type + " box");
}

uint32_t get32(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void set32(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}

TEST(AvifToPng, OpaquePictureIsTruecolourWithSubFilteredRows) {
  const auto png = tw::avif_to_png(fixture("rgb420_8bit_37x21.avif"));
  ASSERT_TRUE(png);
  const auto chunks = png_chunks(*png);
  ASSERT_GE(chunks.size(), 3u);
  const Bytes& ihdr = chunks[0].data;
  ASSERT_EQ(chunks[0].type, "IHDR");
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(get32(ihdr, 0), 37u);
  EXPECT_EQ(get32(ihdr, 4), 21u);
  EXPECT_EQ(ihdr[8], 8);   // bit depth
  EXPECT_EQ(ihdr[9], 2);   // truecolour
  EXPECT_EQ(ihdr[10], 0);  // compression
  EXPECT_EQ(ihdr[11], 0);  // filter method
  EXPECT_EQ(ihdr[12], 0);  // no interlace
  const Bytes rows = png_image_data(*png);
  ASSERT_EQ(rows.size(), 21u * (1 + 37 * 3));
  for (size_t y = 0; y < 21; ++y) EXPECT_EQ(rows[y * (1 + 37 * 3)], 1) << "row " << y;
}

TEST(AvifToPng, WritesOnlyHeaderDataAndEndChunks) {
  for (const char* name : {"rgb420_8bit_37x21.avif", "alpha_8bit_444_37x21.avif", "mono_8bit_37x21.avif",
                           "mono_alpha_10bit_37x21.avif", "rgb420_8bit_1x1.avif"}) {
    SCOPED_TRACE(name);
    const auto png = tw::avif_to_png(fixture(name));
    ASSERT_TRUE(png);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, png->begin()));
    const auto chunks = png_chunks(*png);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    for (size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
    // libpng checks every CRC while decoding.
    EXPECT_TRUE(decode_png(*png));
  }
}

TEST(AvifToPng, ColourTypeFollowsPlanesAndAlpha) {
  struct Row {
    const char* name;
    int colour_type;
  };
  for (const Row& r : {Row{"rgb444_8bit_37x21.avif", 2}, Row{"alpha_8bit_444_37x21.avif", 6},
                       Row{"mono_8bit_37x21.avif", 0}, Row{"mono_10bit_37x21.avif", 0},
                       Row{"mono_alpha_8bit_37x21.avif", 6}, Row{"premultiplied_10bit_420_37x21.avif", 6}}) {
    SCOPED_TRACE(r.name);
    const Png png = convert_fixture(r.name);
    EXPECT_EQ(png.colour_type, r.colour_type);
  }
}

TEST(AvifToPng, MonochromeWithAlphaHasEqualRedGreenBlue) {
  const Png png = convert_fixture("mono_alpha_8bit_37x21.avif");
  ASSERT_EQ(png.colour_type, 6);
  bool some_translucent = false;
  for (uint32_t y = 0; y < png.height; ++y)
    for (uint32_t x = 0; x < png.width; ++x) {
      const uint8_t* p = png.px(x, y);
      ASSERT_EQ(p[0], p[1]);
      ASSERT_EQ(p[1], p[2]);
      some_translucent |= p[3] > 0 && p[3] < 255;
    }
  EXPECT_TRUE(some_translucent);
}

// Matrix and range come from the AV1 sequence header; the container's colour box is not read.
TEST(AvifToPng, ColourBoxThatDisagreesIsIgnored) {
  const Bytes original = fixture("bt709_420_8bit_37x21.avif");
  Bytes patched = original;
  const size_t colr = box_at(patched, "colr");
  ASSERT_EQ(std::string(patched.begin() + ptrdiff_t(colr + 8), patched.begin() + ptrdiff_t(colr + 12)), "nclx");
  patched[colr + 16] = 0;
  patched[colr + 17] = 6;      // matrix coefficients 1 -> 6
  patched[colr + 18] ^= 0x80;  // full-range flag flipped
  const auto a = tw::avif_to_png(original);
  const auto b = tw::avif_to_png(patched);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  // And the sequence header's BT.709 really mattered: BT.601 gives other pixels.
  const auto bt601 = tw::avif_to_png(fixture("bt601_420_8bit_37x21.avif"));
  ASSERT_TRUE(bt601);
  EXPECT_NE(*a, *bt601);
}

TEST(AvifToPng, SameInputGivesSameBytes) {
  const Bytes in = fixture("alpha_10bit_420_37x21.avif");
  EXPECT_EQ(tw::avif_to_png(in), tw::avif_to_png(in));
}

// --- refusals -------------------------------------------------------------------------

TEST(AvifToPngRefuses, WhatIsNotAnAvifStillPicture) {
  EXPECT_FALSE(tw::avif_to_png({}));
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_FALSE(tw::avif_to_png(text));
  EXPECT_FALSE(tw::avif_to_png(fixture("rgb420_8bit_37x21.ref.png")));
  EXPECT_FALSE(tw::avif_to_png(fixture("sequence_2_frames.avif")));  // major brand avis
  EXPECT_FALSE(tw::avif_to_png(fixture("grid_2x1_128x64.avif")));    // primary item is a grid
}

// No pack needs a picture larger than its layers drawn on a 4K screen; a larger one is
// refused from its frame header, whatever few bytes it takes.
TEST(AvifToPngRefuses, MorePixelsThanAPackNeeds) {
  static_assert(tw::avif::kMaxPicturePixels == 4301u * 2420u, "the fixtures are made at the limit");
  const auto at_limit = tw::avif_to_png(fixture("limit_4301x2420.avif"));
  ASSERT_TRUE(at_limit);
  const auto chunks = png_chunks(*at_limit);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(get32(chunks[0].data, 0), 4301u);
  EXPECT_EQ(get32(chunks[0].data, 4), 2420u);
  const Bytes over = fixture("limit_4302x2420.avif");
  EXPECT_LT(over.size(), 1000u);
  EXPECT_FALSE(tw::avif_to_png(over));
}

TEST(AvifToPngRefuses, OtherMajorBrandEvenWithAvifCompatible) {
  const Bytes good = fixture("rgb420_8bit_37x21.avif");
  ASSERT_TRUE(tw::avif_to_png(good));
  for (const char* brand : {"mif1", "avis", "heic", "AVIF"}) {
    SCOPED_TRACE(brand);
    Bytes b = good;
    ASSERT_EQ(std::string(b.begin() + 8, b.begin() + 12), "avif");
    std::copy(brand, brand + 4, b.begin() + 8);
    // "avif" still stands among the compatible brands.
    ASSERT_NE(std::search(b.begin() + 16, b.begin() + ptrdiff_t(get32(b, 0)), good.begin() + 8, good.begin() + 12),
              b.begin() + ptrdiff_t(get32(b, 0)));
    EXPECT_FALSE(tw::avif_to_png(b));
  }
}

TEST(AvifToPngRefuses, EveryTruncation) {
  for (const char* name : {"alpha_8bit_444_37x21.avif", "rgb420_8bit_1x1.avif"}) {
    const Bytes full = fixture(name);
    for (size_t len = 0; len < full.size(); ++len) {
      const Bytes cut(full.begin(), full.begin() + ptrdiff_t(len));
      EXPECT_FALSE(tw::avif_to_png(cut)) << name << " cut at " << len;
    }
  }
}

TEST(AvifToPngRefuses, BoxSizesThatLie) {
  const Bytes good = fixture("alpha_8bit_444_37x21.avif");
  struct Lie {
    const char* box;
    int64_t delta;  // added to the 32-bit size
    std::optional<uint32_t> value;
  };
  const Lie lies[] = {
      {"ftyp", 1, {}},  {"ftyp", -1, {}}, {"ftyp", 0, 7},   {"meta", 4, {}},  {"meta", -4, {}},
      {"meta", 0, 0},   {"hdlr", 2, {}},  {"iloc", -1, {}}, {"iloc", 1, {}},  {"iinf", 8, {}},
      {"infe", -2, {}}, {"iprp", 16, {}}, {"ipco", -8, {}}, {"ispe", 100, {}}, {"ipma", -1, {}},
      {"iref", 3, {}},  {"auxl", 2, {}},  {"mdat", 1, {}},  {"mdat", 0, 0xFFFFFFF0u}, {"mdat", 0, 4},
      {"pitm", 0, 1},
  };
  for (const Lie& lie : lies) {
    Bytes b = good;
    const size_t at = box_at(b, lie.box);
    set32(b, at, lie.value ? *lie.value : uint32_t(int64_t(get32(b, at)) + lie.delta));
    EXPECT_FALSE(tw::avif_to_png(b)) << lie.box << " " << lie.delta;
  }
}

TEST(AvifToPngRefuses, CorruptedStructure) {
  const Bytes good = fixture("rgb420_8bit_37x21.avif");
  struct Corruption {
    const char* what;
    std::function<void(Bytes&)> apply;
  };
  const Corruption corruptions[] = {
      {"ftyp renamed", [](Bytes& b) { b[4] = 'x'; }},
      {"meta renamed", [](Bytes& b) { b[box_at(b, "meta") + 4] = 'x'; }},
      {"pitm names a missing item", [](Bytes& b) { b[box_at(b, "pitm") + 13] = 9; }},
      {"primary item type changed", [](Bytes& b) { b[box_at(b, "av01") + 7] = '2'; }},
      {"handler not pict", [](Bytes& b) { b[box_at(b, "pict") + 4] = 'x'; }},
      {"coded data zeroed", [](Bytes& b) {
         const size_t mdat = box_at(b, "mdat");
         std::fill(b.begin() + ptrdiff_t(mdat + 8), b.end(), 0);
       }},
      {"extent moved before the media data", [](Bytes& b) {
         // iloc v0, 4-byte offsets and lengths: the offset of the only extent.
         const size_t iloc = box_at(b, "iloc");
         set32(b, iloc + 20, get32(b, iloc + 20) - 16);
       }},
      {"extent longer than the media data", [](Bytes& b) {
         const size_t iloc = box_at(b, "iloc");
         set32(b, iloc + 24, get32(b, iloc + 24) + 1);
       }},
  };
  for (const Corruption& c : corruptions) {
    Bytes b = good;
    c.apply(b);
    EXPECT_FALSE(tw::avif_to_png(b)) << c.what;
  }
}

// Any single changed byte of the boxes gives either nothing or a PNG that decodes; under
// the sanitizers this also shows that no read leaves its buffer. A change that leaves the
// items read from the container as they were cannot change the rest of the conversion, so
// only the others go through the decoder.
TEST(AvifToPngRefuses, EveryChangedHeaderByteIsHandled) {
  const Bytes good = fixture("alpha_8bit_420_33x17.avif");
  const auto original = tw::avif::parse_container(good);
  ASSERT_TRUE(original);
  const size_t header_end = box_at(good, "mdat") + 8;
  int decoded = 0;
  for (size_t at = 0; at < header_end; ++at) {
    for (uint8_t x : {uint8_t(0x01), uint8_t(0x80)}) {
      Bytes b = good;
      b[at] ^= x;
      const auto items = tw::avif::parse_container(b);
      if (!items) {
        EXPECT_FALSE(tw::avif_to_png(b)) << "byte " << at;
        continue;
      }
      if (items->colour == original->colour && items->alpha == original->alpha &&
          items->premultiplied_alpha == original->premultiplied_alpha)
        continue;
      ++decoded;
      const auto png = tw::avif_to_png(b);
      if (png) {
        EXPECT_TRUE(decode_png(*png)) << "byte " << at;
      }
    }
  }
  EXPECT_GT(decoded, 0);
}

}  // namespace
