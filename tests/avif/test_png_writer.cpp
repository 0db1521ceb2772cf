// The PNG encoder on rasters made up in the test.
#include <gtest/gtest.h>

#include <random>

#include "avif/png_writer.h"
#include "support.h"

using namespace avif_test;
using tw::avif::encode_png;
using tw::avif::PngColourType;

namespace {

TEST(PngWriter, RoundTripsEveryColourTypeThroughLibpng) {
  struct Row {
    PngColourType type;
    size_t bpp;
  };
  std::mt19937 rng(42);
  for (const Row& r : {Row{PngColourType::kGrey, 1}, Row{PngColourType::kTruecolour, 3},
                       Row{PngColourType::kTruecolourAlpha, 4}}) {
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{3u, 2u}, std::pair{37u, 21u}, std::pair{1000u, 3u}}) {
      SCOPED_TRACE(std::to_string(int(r.type)) + " " + std::to_string(w) + "x" + std::to_string(h));
      Bytes raster(size_t(w) * h * r.bpp);
      for (auto& b : raster) b = uint8_t(rng());
      auto png = encode_png(w, h, r.type, raster);
      ASSERT_TRUE(png) << png.error();

      const auto decoded = decode_png(*png);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->colour_type, int(r.type));
      EXPECT_EQ(decoded->bit_depth, 8);
      ASSERT_EQ(decoded->width, w);
      ASSERT_EQ(decoded->height, h);
      for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t* px = &decoded->rgba[i * 4];
        const uint8_t* src = &raster[i * r.bpp];
        if (r.bpp == 1) {
          ASSERT_EQ(px[0], src[0]);
        } else {
          ASSERT_TRUE(std::equal(src, src + r.bpp, px)) << "pixel " << i;
        }
      }

      // Every row carries filter type 1 and is filtered as Sub.
      const Bytes data = png_image_data(*png);
      const size_t stride = 1 + size_t(w) * r.bpp;
      ASSERT_EQ(data.size(), stride * h);
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = &data[y * stride];
        ASSERT_EQ(row[0], 1);
        const uint8_t* src = &raster[y * size_t(w) * r.bpp];
        for (size_t i = 0; i < size_t(w) * r.bpp; ++i) {
          const uint8_t left = i >= r.bpp ? src[i - r.bpp] : 0;
          ASSERT_EQ(row[1 + i], uint8_t(src[i] - left));
        }
      }
    }
  }
}

TEST(PngWriter, OneZlibStreamAtLevelSixAndOnlyThreeChunkTypes) {
  Bytes raster(64 * 64 * 3);
  for (size_t i = 0; i < raster.size(); ++i) raster[i] = uint8_t(i * 7 / 3);
  auto png = encode_png(64, 64, PngColourType::kTruecolour, raster);
  ASSERT_TRUE(png);
  const auto chunks = png_chunks(*png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());
  // zlib header: deflate with a 32K window (0x78), level class "default" (6) in FLEVEL.
  EXPECT_EQ(chunks[1].data[0], 0x78);
  EXPECT_EQ(chunks[1].data[1] >> 6, 2);
  EXPECT_EQ(*png, *encode_png(64, 64, PngColourType::kTruecolour, raster));  // deterministic
}

TEST(PngWriter, RefusesEmptyPicturesAndWrongRasters) {
  const Bytes nine(9, 0);
  EXPECT_FALSE(encode_png(0, 3, PngColourType::kTruecolour, {}));
  EXPECT_FALSE(encode_png(3, 0, PngColourType::kTruecolour, {}));
  EXPECT_FALSE(encode_png(3, 1, PngColourType::kTruecolour, Bytes(8, 0)));
  EXPECT_FALSE(encode_png(3, 1, PngColourType::kTruecolour, Bytes(10, 0)));
  EXPECT_FALSE(encode_png(3, 1, PngColourType::kTruecolourAlpha, nine));
  EXPECT_FALSE(encode_png(2, 2, PngColourType::kGrey, nine));
  EXPECT_TRUE(encode_png(3, 1, PngColourType::kTruecolour, nine));
  EXPECT_TRUE(encode_png(3, 3, PngColourType::kGrey, nine));
}

}  // namespace

namespace {

TEST(PngWriter, LargePicturesGiveTheSameBytesOnAnyNumberOfThreads) {
  // 700 x 500 RGB: several pieces of the compressed stream, joined into one.
  const uint32_t w = 700, h = 500;
  Bytes raster(size_t(w) * h * 3);
  std::mt19937 rng(7);
  for (size_t i = 0; i < raster.size(); ++i) raster[i] = uint8_t((i / 3 % w) + (rng() % 8));
  auto one = encode_png(w, h, PngColourType::kTruecolour, raster, 1);
  ASSERT_TRUE(one);
  for (int threads : {2, 3, 8, 32}) {
    auto many = encode_png(w, h, PngColourType::kTruecolour, raster, threads);
    ASSERT_TRUE(many);
    EXPECT_EQ(*many, *one) << threads << " threads";
  }
  const auto decoded = decode_png(*one);
  ASSERT_TRUE(decoded);
  for (size_t i = 0; i < size_t(w) * h; ++i)
    ASSERT_TRUE(std::equal(&raster[i * 3], &raster[i * 3] + 3, &decoded->rgba[i * 4])) << "pixel " << i;
  const Bytes data = png_image_data(*one);
  ASSERT_EQ(data.size(), size_t(h) * (1 + w * 3));
  for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(data[y * (1 + w * 3)], 1);
}

}  // namespace
