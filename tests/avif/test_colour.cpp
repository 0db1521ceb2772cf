// Plane checks, matrix choice, grey rule, colour conversion and alpha on hand-made pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "avif/colour.h"
#include "avif/image.h"
#include "avif/planes.h"
#include "avif/raster.h"
#include "fake_picture.h"

using namespace tw::avif;
using namespace avif_test;

namespace {

SampleFn constant(uint32_t y, uint32_t u, uint32_t v) {
  return [=](int p, uint32_t, uint32_t) { return p == 0 ? y : p == 1 ? u : v; };
}

// --- plane checks ---------------------------------------------------------------------

TEST(PlaneViews, RefusesBrokenPicturesInOrder) {
  struct Row {
    const char* what;
    std::function<void(Dav1dPicture&)> breakit;
    const char* error;
  };
  const Row rows[] = {
      {"layout", [](Dav1dPicture& p) { p.p.layout = Dav1dPixelLayout(7); }, "unknown pixel layout"},
      {"layout before depth", [](Dav1dPicture& p) { p.p.layout = Dav1dPixelLayout(9); p.p.bpc = 9; },
       "unknown pixel layout"},
      {"depth 9", [](Dav1dPicture& p) { p.p.bpc = 9; }, "bit depth"},
      {"depth 14", [](Dav1dPicture& p) { p.p.bpc = 14; }, "bit depth"},
      {"no luma", [](Dav1dPicture& p) { p.data[0] = nullptr; }, "missing plane"},
      {"luma stride 0", [](Dav1dPicture& p) { p.stride[0] = 0; }, "stride"},
      {"luma stride negative", [](Dav1dPicture& p) { p.stride[0] = -64; }, "stride"},
      {"luma stride below width", [](Dav1dPicture& p) { p.stride[0] = 36; }, "stride"},
      {"width 0", [](Dav1dPicture& p) { p.p.w = 0; }, "stride"},
      {"no U", [](Dav1dPicture& p) { p.data[1] = nullptr; }, "missing plane"},
      {"chroma stride below chroma width", [](Dav1dPicture& p) { p.stride[1] = 18; }, "stride"},
      {"chroma stride 0 before missing V", [](Dav1dPicture& p) { p.stride[1] = 0; p.data[2] = nullptr; }, "stride"},
      {"no V", [](Dav1dPicture& p) { p.data[2] = nullptr; }, "missing plane"},
  };
  for (const Row& r : rows) {
    auto f = fake_picture(DAV1D_PIXEL_LAYOUT_I420, 8, 37, 21, 6, true, constant(1, 2, 3));
    r.breakit(f->pic);
    auto v = plane_views8(f->pic);
    ASSERT_FALSE(v) << r.what;
    EXPECT_EQ(v.error(), r.error) << r.what;
  }
}

TEST(PlaneViews, WideStridesMustBeEvenAndHoldTheWidth) {
  for (ptrdiff_t stride : {ptrdiff_t(75), ptrdiff_t(72)}) {  // odd; 36 samples < 37
    auto f = fake_picture(DAV1D_PIXEL_LAYOUT_I444, 10, 37, 21, 6, true, constant(1, 2, 3));
    f->pic.stride[0] = stride;
    auto v = plane_views8(f->pic);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error(), "stride");
  }
}

TEST(PlaneViews, DescribesPlanesOfEveryLayout) {
  struct Row {
    Dav1dPixelLayout layout;
    int bits;
    PlanesKind kind;
    ChromaLayout chroma;
    uint32_t cw, ch;
  };
  const Row rows[] = {
      {DAV1D_PIXEL_LAYOUT_I420, 8, PlanesKind::kYuv8, ChromaLayout::k420, 19, 11},
      {DAV1D_PIXEL_LAYOUT_I422, 10, PlanesKind::kYuv16, ChromaLayout::k422, 19, 21},
      {DAV1D_PIXEL_LAYOUT_I444, 12, PlanesKind::kYuv16, ChromaLayout::k444, 37, 21},
      {DAV1D_PIXEL_LAYOUT_I400, 8, PlanesKind::kGray8, ChromaLayout::k400, 0, 0},
      {DAV1D_PIXEL_LAYOUT_I400, 16, PlanesKind::kGray16, ChromaLayout::k400, 0, 0},
  };
  for (const Row& r : rows) {
    auto f = fake_picture(r.layout, r.bits, 37, 21, 6, true, constant(1, 2, 3));
    auto v = plane_views8(f->pic);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->kind, r.kind);
    EXPECT_EQ(v->layout, r.chroma);
    EXPECT_EQ(v->bits, r.bits);
    const PlaneView16& y16 = v->y16;
    const PlaneView8& y8 = v->y8;
    EXPECT_EQ(r.bits > 8 ? y16.width : y8.width, 37u);
    EXPECT_EQ(r.bits > 8 ? y16.height : y8.height, 21u);
    if (r.cw) {
      EXPECT_EQ(r.bits > 8 ? v->u16.width : v->u8.width, r.cw);
      EXPECT_EQ(r.bits > 8 ? v->v16.height : v->v8.height, r.ch);
    }
  }
}

TEST(PlaneViews, SixteenBitPlaneAtOddAddressIsCopied) {
  std::vector<uint8_t> storage(2 * 8 + 1);
  const uint16_t values[8] = {0, 1, 513, 1023, 7, 300, 1000, 2};
  std::memcpy(storage.data() + 1, values, sizeof values);
  std::vector<uint16_t> copy;
  const uint16_t* s = plane_samples16(storage.data() + 1, 8, copy);
  EXPECT_EQ(s, copy.data());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s[i], values[i]);
  const uint16_t* aligned = plane_samples16(values, 8, copy);
  EXPECT_EQ(aligned, values);  // read in place
}

// --- matrix choice and grey rule --------------------------------------------------------

TEST(ChooseMatrix, ByMatrixCoefficients) {
  struct Row {
    int mc;
    bool refused;
    ColorMatrix matrix;
  };
  const Row rows[] = {
      {0, false, ColorMatrix::kIdentity}, {1, false, ColorMatrix::kBt709},   {2, false, ColorMatrix::kBt601},
      {3, false, ColorMatrix::kBt601},    {4, false, ColorMatrix::kFcc},     {5, false, ColorMatrix::kBt601},
      {6, false, ColorMatrix::kBt601},    {7, false, ColorMatrix::kSmpte240}, {8, false, ColorMatrix::kYcgco},
      {9, false, ColorMatrix::kBt2020},   {10, false, ColorMatrix::kBt2020}, {11, true, {}},
      {12, true, {}},                     {13, true, {}},                    {14, true, {}},
      {15, false, ColorMatrix::kBt601},   {255, false, ColorMatrix::kBt601},
  };
  for (const Row& r : rows) {
    for (int range : {0, 1}) {
      Dav1dSequenceHeader seq{};
      seq.mtrx = Dav1dMatrixCoefficients(r.mc);
      seq.color_range = range;
      auto c = choose_matrix(&seq);
      if (r.refused) {
        ASSERT_FALSE(c) << r.mc;
        EXPECT_EQ(c.error(), "matrix coefficients");
        continue;
      }
      ASSERT_TRUE(c) << r.mc;
      EXPECT_EQ(c->matrix, r.matrix) << r.mc;
      EXPECT_EQ(c->full_range, range == 1) << r.mc;
    }
  }
  auto none = choose_matrix(nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->matrix, ColorMatrix::kBt601);
  EXPECT_FALSE(none->full_range);
}

TEST(GreyRule, KnownValues) {
  struct Row {
    int bits;
    bool full;
    uint32_t sample;
    uint16_t g16;
  };
  const Row rows[] = {
      {8, false, 16, 0},     {8, false, 0, 0},        {8, false, 235, 65535}, {8, false, 255, 65535},
      {8, false, 126, 32917}, {10, true, 1023, 65535}, {10, true, 512, 32800}, {10, true, 0, 0},
      {12, false, 256, 0},   {12, false, 3760, 65535}, {16, true, 40000, 40000}, {16, false, 4096, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(grey16(r.sample, r.bits, r.full), r.g16) << r.bits << " bits, sample " << r.sample;
  EXPECT_EQ(grey16(126, 8, false) >> 8, 128);
  for (uint32_t s = 0; s < 256; ++s) EXPECT_EQ(grey16(s, 8, true) >> 8, s);
}

// --- whole-picture conversion -------------------------------------------------------------

TEST(ConvertColour, GreyPicturesFollowTheGreyRule) {
  // Limited range: luma 16 -> 0, 235 -> 255, 126 -> 128; full range: grey equals luma.
  const uint32_t samples[3] = {16, 235, 126};
  auto limited = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 3, 1, 6, false,
                              [&](int, uint32_t x, uint32_t) { return samples[x]; });
  auto img = convert_colour(limited->pic, false);
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(img->kind, ImageKind::kGray8);
  EXPECT_EQ(img->samples8, (std::vector<uint8_t>{0, 255, 128}));

  auto full = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 3, 1, 6, true,
                           [&](int, uint32_t x, uint32_t) { return samples[x]; });
  img = convert_colour(full->pic, false);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->samples8, (std::vector<uint8_t>{16, 235, 126}));

  // 10-bit full range into Gray16: 1023 -> 65535, 512 -> 32800.
  auto ten = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 10, 2, 1, 6, true,
                          [](int, uint32_t x, uint32_t) { return x == 0 ? 1023u : 512u; });
  img = convert_colour(ten->pic, false);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->kind, ImageKind::kGray16);
  EXPECT_EQ(img->samples16, (std::vector<uint16_t>{65535, 32800}));

  // With alpha: R = G = B = grey, A = 0 until the alpha arrives.
  img = convert_colour(full->pic, true);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->kind, ImageKind::kRgba8);
  EXPECT_EQ(img->samples8, (std::vector<uint8_t>{16, 16, 16, 0, 235, 235, 235, 0, 126, 126, 126, 0}));
}

TEST(ConvertColour, MatrixIsIgnoredForGreyPictures) {
  auto f = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 4, 2, 11, true, constant(77, 0, 0));
  auto img = convert_colour(f->pic, false);
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(img->samples8, std::vector<uint8_t>(8, 77));
}

TEST(ConvertColour, RefusedMatricesAndLayouts) {
  struct Row {
    Dav1dPixelLayout layout;
    int bits, mc;
    const char* error;
  };
  const Row rows[] = {
      {DAV1D_PIXEL_LAYOUT_I420, 8, 11, "matrix coefficients"},
      {DAV1D_PIXEL_LAYOUT_I444, 10, 14, "matrix coefficients"},
      {DAV1D_PIXEL_LAYOUT_I420, 8, 0, "identity matrix with chroma subsampling"},
      {DAV1D_PIXEL_LAYOUT_I422, 10, 0, "identity matrix with chroma subsampling"},
      {DAV1D_PIXEL_LAYOUT_I420, 16, 8, "YCgCo at this depth"},
  };
  for (const Row& r : rows) {
    auto f = fake_picture(r.layout, r.bits, 5, 3, r.mc, true, constant(100, 120, 140));
    auto img = convert_colour(f->pic, false);
    ASSERT_FALSE(img) << r.error;
    EXPECT_EQ(img.error(), r.error);
  }
}

TEST(ConvertColour, IdentityTakesRedFromVGreenFromYBlueFromU) {
  auto f = fake_picture(DAV1D_PIXEL_LAYOUT_I444, 8, 2, 1, 0, true,
                        [](int p, uint32_t x, uint32_t) { return uint32_t(10 * (p + 1) + x); });
  auto img = convert_colour(f->pic, false);
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(img->samples8, (std::vector<uint8_t>{30, 10, 20, 31, 11, 21}));
  // Limited range stretches: 16 -> 0, 235 -> 255, below 16 -> 0.
  auto lim = fake_picture(DAV1D_PIXEL_LAYOUT_I444, 8, 1, 1, 0, false,
                          [](int p, uint32_t, uint32_t) { return p == 0 ? 16u : p == 1 ? 235u : 5u; });
  img = convert_colour(lim->pic, false);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->samples8, (std::vector<uint8_t>{0, 0, 255}));
}

TEST(ConvertColour, UnspecifiedMatrixEqualsBt601) {
  auto pattern = [](int p, uint32_t x, uint32_t y) { return uint32_t((p * 71 + x * 13 + y * 29) % 256); };
  auto mc2 = fake_picture(DAV1D_PIXEL_LAYOUT_I420, 8, 9, 7, 2, false, pattern);
  auto mc6 = fake_picture(DAV1D_PIXEL_LAYOUT_I420, 8, 9, 7, 6, false, pattern);
  auto mc1 = fake_picture(DAV1D_PIXEL_LAYOUT_I420, 8, 9, 7, 1, false, pattern);
  auto a = convert_colour(mc2->pic, false), b = convert_colour(mc6->pic, false), c = convert_colour(mc1->pic, false);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->samples8, b->samples8);
  EXPECT_NE(a->samples8, c->samples8);
}

TEST(ConvertColour, EachChromaSampleServesItsWholeBlock) {
  // Full-range BT.601 with Y at 128 and U at 128: R = 128 + 1.402 (V - 128), so R shows
  // which V sample a pixel used. Odd sizes: the last column and row use the last sample.
  struct Row {
    Dav1dPixelLayout layout;
    int sx, sy;
  };
  for (const Row& r : {Row{DAV1D_PIXEL_LAYOUT_I420, 1, 1}, Row{DAV1D_PIXEL_LAYOUT_I422, 1, 0},
                       Row{DAV1D_PIXEL_LAYOUT_I444, 0, 0}}) {
    auto vsample = [](uint32_t cx, uint32_t cy) { return 100 + 7 * cx + 3 * cy; };
    auto f = fake_picture(r.layout, 8, 5, 3, 6, true, [&](int p, uint32_t x, uint32_t y) {
      return p == 2 ? vsample(x, y) : 128u;
    });
    auto img = convert_colour(f->pic, false);
    ASSERT_TRUE(img);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x) {
        const double v = vsample(x >> r.sx, y >> r.sy);
        const int want = int(std::lround(128 + 1.402 * (v - 128)));
        EXPECT_EQ(img->samples8[(y * 5 + x) * 3], want) << x << "," << y;
      }
  }
}

TEST(ConvertColour, WideSamplesAreWidenedByRepeatingTopBits) {
  // Identity in full range copies, so the widening shows directly; alpha is at its maximum.
  struct Row {
    int bits;
    uint32_t in;
    uint16_t out;
  };
  for (const Row& r : {Row{10, 1023, 65535}, Row{10, 0, 0}, Row{10, 512, 32800}, Row{12, 4095, 65535},
                       Row{12, 2048, 32776}, Row{16, 40000, 40000}}) {
    auto f = fake_picture(DAV1D_PIXEL_LAYOUT_I444, r.bits, 1, 1, 0, true, constant(r.in, r.in, r.in));
    auto img = convert_colour(f->pic, true);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->kind, ImageKind::kRgba16);
    EXPECT_EQ(img->samples16, (std::vector<uint16_t>{r.out, r.out, r.out, 65535})) << r.bits << " " << r.in;
  }
}

TEST(Raster, TenBitSamplesBecomeTheirTopEightBits) {
  // Every 10-bit value through identity conversion and the 8-bit reduction gives v >> 2.
  auto f = fake_picture(DAV1D_PIXEL_LAYOUT_I444, 10, 1024, 1, 0, true,
                        [](int, uint32_t x, uint32_t) { return x; });
  auto img = convert_colour(f->pic, false);
  ASSERT_TRUE(img);
  const Raster r = to_raster(*img);
  EXPECT_EQ(r.colour_type, tw::avif::PngColourType::kTruecolour);
  ASSERT_EQ(r.bytes.size(), 1024u * 3);
  for (uint32_t v = 0; v < 1024; ++v) ASSERT_EQ(r.bytes[v * 3 + 1], v >> 2) << v;
}

TEST(Raster, ColourTypeAndRowsByKind) {
  struct Row {
    ImageKind kind;
    tw::avif::PngColourType type;
    size_t bytes;
  };
  for (const Row& r : {Row{ImageKind::kRgb8, PngColourType::kTruecolour, 3}, Row{ImageKind::kRgb16, PngColourType::kTruecolour, 3},
                       Row{ImageKind::kRgba8, PngColourType::kTruecolourAlpha, 4},
                       Row{ImageKind::kRgba16, PngColourType::kTruecolourAlpha, 4},
                       Row{ImageKind::kGray8, PngColourType::kGrey, 1}, Row{ImageKind::kGray16, PngColourType::kGrey, 1}}) {
    auto img = make_image(r.kind, 3, 2);
    ASSERT_TRUE(img);
    if (is_16bit(r.kind))
      for (size_t i = 0; i < img->samples16.size(); ++i) img->samples16[i] = uint16_t(i * 1000 + 255);
    else
      for (size_t i = 0; i < img->samples8.size(); ++i) img->samples8[i] = uint8_t(i * 10);
    const Raster raster = to_raster(*img);
    EXPECT_EQ(raster.colour_type, r.type);
    ASSERT_EQ(raster.bytes.size(), 3 * 2 * r.bytes);
    for (size_t i = 0; i < raster.bytes.size(); ++i)
      EXPECT_EQ(raster.bytes[i], is_16bit(r.kind) ? uint8_t((i * 1000 + 255) >> 8) : uint8_t(i * 10));
  }
}

TEST(ConvertColour, ConverterChecksItsBuffers) {
  auto f = fake_picture(DAV1D_PIXEL_LAYOUT_I420, 8, 6, 4, 6, true, constant(1, 2, 3));
  auto planes = plane_views8(f->pic);
  ASSERT_TRUE(planes);
  std::vector<uint8_t> out(6 * 4 * 3);
  EXPECT_TRUE(yuv8_to_rgb(*planes, out.data(), out.size(), 18, ChromaLayout::k420, ColorMatrix::kBt601, true, false));
  EXPECT_FALSE(yuv8_to_rgb(*planes, out.data(), out.size() - 1, 18, ChromaLayout::k420, ColorMatrix::kBt601, true, false));
  EXPECT_FALSE(yuv8_to_rgb(*planes, out.data(), out.size(), 17, ChromaLayout::k420, ColorMatrix::kBt601, true, false));
  EXPECT_FALSE(yuv8_to_rgb(*planes, out.data(), out.size(), 18, ChromaLayout::k420, ColorMatrix::kBt601, true, true));
  PlaneViews small = std::move(planes.value());
  small.u8.length = small.u8.stride;  // one chroma row where two are needed
  EXPECT_FALSE(yuv8_to_rgb(small, out.data(), out.size(), 18, ChromaLayout::k420, ColorMatrix::kBt601, true, false));
}

// --- alpha ---------------------------------------------------------------------------------

TEST(Unpremultiply, DividesByAlphaRoundingDown) {
  std::vector<uint8_t> row = {100, 50, 0, 128, 100, 50, 0, 0, 100, 50, 0, 255, 200, 30, 1, 100};
  unpremultiply(row.data(), 4);
  EXPECT_EQ(row, (std::vector<uint8_t>{199, 99, 0, 128, 100, 50, 0, 0, 100, 50, 0, 255, 255, 76, 2, 100}));
  std::vector<uint16_t> row16 = {1000, 0, 65535, 32768, 5, 6, 7, 0, 5, 6, 7, 65535};
  unpremultiply16(row16.data(), 3);
  EXPECT_EQ(row16, (std::vector<uint16_t>{1999, 0, 65535, 32768, 5, 6, 7, 0, 5, 6, 7, 65535}));
}

TEST(AttachAlpha, LimitedRangeAlphaAndBothDepths) {
  const uint32_t a[3] = {16, 235, 126};
  auto alpha = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 3, 1, 2, false, [&](int, uint32_t x, uint32_t) { return a[x]; });
  for (ImageKind kind : {ImageKind::kRgba8, ImageKind::kRgba16}) {
    auto img = make_image(kind, 3, 1);
    ASSERT_TRUE(img);
    ASSERT_TRUE(attach_alpha(*img, alpha->pic, 6, false));
    if (kind == ImageKind::kRgba8) {
      EXPECT_EQ(img->samples8[3], 0);
      EXPECT_EQ(img->samples8[7], 255);
      EXPECT_EQ(img->samples8[11], 128);
    } else {
      EXPECT_EQ(img->samples16[3], 0);
      EXPECT_EQ(img->samples16[7], 65535);
      EXPECT_EQ(img->samples16[11], 32917);
    }
  }
  // A 10-bit alpha into an 8-bit image takes the 8-bit result of the grey rule.
  auto alpha10 = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 10, 2, 1, 2, true,
                              [](int, uint32_t x, uint32_t) { return x == 0 ? 1023u : 512u; });
  auto img = make_image(ImageKind::kRgba8, 2, 1);
  ASSERT_TRUE(attach_alpha(*img, alpha10->pic, 6, false));
  EXPECT_EQ(img->samples8[3], 255);
  EXPECT_EQ(img->samples8[7], 32800 >> 8);
}

TEST(AttachAlpha, ColourDescriptionMustAgree) {
  struct Row {
    int colour_mc, alpha_mc;
    bool ok;
  };
  const Row rows[] = {
      {1, 2, true},  {1, 6, false}, {6, 6, true},   {9, 10, true},  {10, 9, true},  {0, 1, false},
      {1, 0, true},  {1, 3, true},  {1, 15, true},  {1, 255, true}, {6, 14, false}, {1, 1, true},
      {5, 4, false}, {6, 5, false}, {2, 2, true},
  };
  for (const Row& r : rows) {
    auto alpha = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 2, 1, r.alpha_mc, true, constant(200, 0, 0));
    auto img = make_image(ImageKind::kRgba8, 2, 1);
    auto done = attach_alpha(*img, alpha->pic, r.colour_mc, false);
    EXPECT_EQ(bool(done), r.ok) << r.colour_mc << " / " << r.alpha_mc;
    if (!r.ok) {
      EXPECT_EQ(done.error(), "alpha image has color info");
    }
  }
  // No sequence header on the alpha: always passes, as limited range.
  auto bare = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 1, 1, 6, true, constant(235, 0, 0));
  bare->pic.seq_hdr = nullptr;
  auto img = make_image(ImageKind::kRgba8, 1, 1);
  ASSERT_TRUE(attach_alpha(*img, bare->pic, 1, false));
  EXPECT_EQ(img->samples8[3], 255);
}

TEST(AttachAlpha, WidthMustMatchAndShortAlphaLeavesLowerRows) {
  auto narrow = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 3, 2, 2, true, constant(9, 0, 0));
  auto img = make_image(ImageKind::kRgba8, 4, 2);
  ASSERT_TRUE(img);
  auto done = attach_alpha(*img, narrow->pic, 6, false);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "invalid alpha size");
  EXPECT_EQ(img->samples8, std::vector<uint8_t>(4 * 2 * 4, 0));  // nothing written

  // A YUV picture keeps A = 255 below a short alpha, a grey picture A = 0.
  auto short_alpha = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 2, 1, 2, true, constant(9, 0, 0));
  auto yuv = fake_picture(DAV1D_PIXEL_LAYOUT_I444, 8, 2, 3, 6, true, constant(100, 128, 128));
  auto grey = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 2, 3, 6, true, constant(100, 0, 0));
  for (auto* colour : {yuv.get(), grey.get()}) {
    auto image = convert_colour(colour->pic, true);
    ASSERT_TRUE(image);
    ASSERT_TRUE(attach_alpha(*image, short_alpha->pic, 6, false));
    const uint8_t below = colour == yuv.get() ? 255 : 0;
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 2; ++x)
        EXPECT_EQ(image->samples8[(y * 2 + x) * 4 + 3], y == 0 ? 9 : below) << x << "," << y;
  }
}

TEST(AttachAlpha, PremultipliedRowsAreUndone) {
  auto colour = fake_picture(DAV1D_PIXEL_LAYOUT_I444, 8, 2, 1, 0, true,
                             [](int p, uint32_t, uint32_t) { return p == 2 ? 100u : p == 0 ? 50u : 0u; });
  auto alpha = fake_picture(DAV1D_PIXEL_LAYOUT_I400, 8, 2, 1, 2, true,
                            [](int, uint32_t x, uint32_t) { return x == 0 ? 128u : 0u; });
  auto img = convert_colour(colour->pic, true);
  ASSERT_TRUE(img);
  ASSERT_TRUE(attach_alpha(*img, alpha->pic, 0, true));
  EXPECT_EQ(img->samples8, (std::vector<uint8_t>{199, 99, 0, 128, 100, 50, 0, 0}));
}

}  // namespace
