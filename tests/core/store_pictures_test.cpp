#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "avif/avif_to_png.h"
#include "core/base64.h"
#include "core/store_download.h"
#include "tests/core/test_signer.h"
#include "tests/core/test_store.h"

namespace tw {
namespace {

using test::base64;
using test::bytes;
using test::kPictures;
using test::kTooLarge;

void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// AVIF pictures made with avifenc at test time: a small one and one whose PNG is large.
class StorePicturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    const std::string d = dir_->path();
    run("convert -size 16x12 xc:'#c03020' " + d + "/small.png");
    run("avifenc -s 10 " + d + "/small.png " + d + "/small.avif");
    // Noise does not compress: its PNG is far above the largest converted picture.
    run("convert -size 1700x1700 -depth 8 xc: +noise Random " + d + "/noise.png");
    run("avifenc -s 10 --min 40 --max 50 " + d + "/noise.png " + d + "/noise.avif");
    // A few hundred bytes that declare 4096 x 4096 pixels: one flat grey frame.
    test::write_file(d + "/huge.y4m", "YUV4MPEG2 W4096 H4096 F1:1 Ip A1:1 Cmono\nFRAME\n" + std::string(4096 * 4096, 'P'));
    run("avifenc -s 10 " + d + "/huge.y4m " + d + "/huge.avif");
    small_avif_ = new std::string(test::read_file(d + "/small.avif").value());
    noise_avif_ = new std::string(test::read_file(d + "/noise.avif").value());
    huge_avif_ = new std::string(test::read_file(d + "/huge.avif").value());
    const auto png = avif_to_png(bytes(*small_avif_));
    small_png_b64_ = new std::string(png ? base64(*png) : "");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete small_avif_;
    delete noise_avif_;
    delete huge_avif_;
    delete small_png_b64_;
  }

  static std::string avif_url(const std::string& avif) { return "data:image/avif;base64," + base64(avif); }

  static test::TempDir* dir_;
  static std::string* small_avif_;
  static std::string* noise_avif_;
  static std::string* huge_avif_;
  static std::string* small_png_b64_;
};

test::TempDir* StorePicturesTest::dir_ = nullptr;
std::string* StorePicturesTest::small_avif_ = nullptr;
std::string* StorePicturesTest::noise_avif_ = nullptr;
std::string* StorePicturesTest::huge_avif_ = nullptr;
std::string* StorePicturesTest::small_png_b64_ = nullptr;

TEST_F(StorePicturesTest, RewriteTable) {
  ASSERT_FALSE(small_png_b64_->empty()) << "the small fixture must convert";
  const std::string small = avif_url(*small_avif_);
  const std::string png = "data:image/png;base64," + *small_png_b64_;

  // Numbers keep their spelling, other strings their value, members their order.
  const std::string rich =
      "\xEF\xBB\xBF{ \"id\" : \"x\", \"n\": 1.50, \"e\": 1E5, \"big\": 123456789012345678901234, \"neg\": -3,\n"
      " \"u\": 18446744073709551615, \"s\": \"a\\u00e9\\/\\n\\\"\\u0001\",\n"
      " \"assets\": { \"a\": \"" + small + "\", \"num\": 7, \"arr\": [1, \"data:image/avif;base64,zz\"],\n"
      " \"obj\": {\"k\": \"" + small + "\"}, \"png\": \"data:image/png;base64,AAAA\", \"nul\": null, \"t\": true,\n"
      " \"f\": false, \"b\": \"" + small + "\" }, \"after\": [], \"o\": {} }";
  const std::string rich_out =
      "{\"id\":\"x\",\"n\":1.50,\"e\":1E5,\"big\":123456789012345678901234,\"neg\":-3,"
      "\"u\":18446744073709551615,\"s\":\"a\xC3\xA9/\\n\\\"\\u0001\","
      "\"assets\":{\"a\":\"" + png + "\",\"num\":7,\"arr\":[1,\"data:image/avif;base64,zz\"],"
      "\"obj\":{\"k\":\"" + small + "\"},\"png\":\"data:image/png;base64,AAAA\",\"nul\":null,\"t\":true,"
      "\"f\":false,\"b\":\"" + png + "\"},\"after\":[],\"o\":{}}";

  // Picture data of exactly the limit: the converted picture, a data address counted after
  // its first comma and a text without a comma counted whole.
  const std::size_t rest = kMaxAssetsData - small_png_b64_->size() - 1000;
  auto at_limit = [&](std::size_t extra) {
    return "{\"id\":\"x\",\"assets\":{\"a\":\"" + small + "\",\"b\":\"x,y," + std::string(rest - 2 + extra, 'p') +
           "\",\"c\":\"" + std::string(1000, 'q') + "\"}}";
  };

  struct Case {
    const char* name;
    std::string payload;
    std::variant<const char*, std::string> outcome;  // a message or the bytes to save
    std::optional<int> conversions = std::nullopt;   // pictures handed to the converter
  };
  // Members "s0", "s1", ... after a first member, each the small AVIF picture.
  auto smalls = [&](int n) {
    std::string members;
    for (int i = 0; i < n; i++) members += ",\"s" + std::to_string(i) + "\":\"" + small + "\"";
    return members;
  };
  const std::vector<Case> cases = {
      {"no AVIF: bytes as received", "\xEF\xBB\xBF{ \"id\": \"x\",\n \"assets\": {\"a\": \"data:image/png;base64,AA\"} }\n",
       std::string("\xEF\xBB\xBF{ \"id\": \"x\",\n \"assets\": {\"a\": \"data:image/png;base64,AA\"} }\n")},
      {"rewritten compactly", rich, rich_out},
      {"the text elsewhere still rewrites", "{\"id\":\"x\", \"about\":\"data:image/avif;base64,\", \"assets\":{}}",
       std::string("{\"id\":\"x\",\"about\":\"data:image/avif;base64,\",\"assets\":{}}")},
      {"prefix in another case is kept", "{\"assets\":{\"a\":\"data:image/AVIF;base64,zz\"},\"t\":\"data:image/avif;base64,\"}",
       std::string("{\"assets\":{\"a\":\"data:image/AVIF;base64,zz\"},\"t\":\"data:image/avif;base64,\"}")},
      {"deep nesting is written back", "{\"assets\":{},\"t\":\"data:image/avif;base64,\",\"d\":" +
       std::string(100000, '[') + std::string(100000, ']') + "}",
       "{\"assets\":{},\"t\":\"data:image/avif;base64,\",\"d\":" + std::string(100000, '[') +
           std::string(100000, ']') + "}"},
      {"no assets", "{\"id\":\"x\",\"about\":\"data:image/avif;base64,\"}", kPictures},
      {"assets only nested", "{\"id\":\"x\",\"x\":{\"assets\":{\"a\":\"" + small + "\"}}}", kPictures},
      {"assets an array", "{\"id\":\"x\",\"assets\":[\"" + small + "\"]}", kPictures},
      {"assets a string", "{\"id\":\"x\",\"assets\":\"" + small + "\"}", kPictures},
      {"base64 without padding", "{\"assets\":{\"a\":\"data:image/avif;base64,AAAAAA\"}}", kPictures},
      {"base64 with a space", "{\"assets\":{\"a\":\"data:image/avif;base64,AAAA AAAA\"}}", kPictures},
      {"not an AVIF picture", "{\"assets\":{\"a\":\"data:image/avif;base64,AAAAAAAA\"}}", kPictures},
      {"more pixels than a pack needs", "{\"assets\":{\"a\":\"" + avif_url(*huge_avif_) + "\"}}", kPictures},
      // Past the limit the answer is a refusal whatever follows: nothing after the picture
      // that passed it is decoded, not even a picture that would not convert.
      {"a picture after the limit is passed is not looked at",
       "{\"assets\":{\"p\":\"" + std::string(kMaxAssetsData + 1, 'p') + "\",\"a\":\"data:image/avif;base64,AAAAAAAA\"}}",
       kTooLarge, 0},
      {"no AVIF picture is decoded after a plain picture passes the limit",
       "{\"assets\":{\"p\":\"x," + std::string(kMaxAssetsData + 1, 'p') + "\"" + smalls(3) + "}}", kTooLarge, 0},
      {"conversion stops at the picture that passes the limit",
       "{\"assets\":{\"p\":\"" + std::string(kMaxAssetsData - small_png_b64_->size() + 1, 'p') + "\"" + smalls(4) +
           "}}",
       kTooLarge, 1},
      {"picture data at the limit", at_limit(0), std::string()},
      {"picture data one over the limit", at_limit(1), kTooLarge},
      {"converted picture too large", "{\"assets\":{\"a\":\"" + avif_url(*noise_avif_) + "\"}}", kTooLarge},
      // The page takes at most 12 pictures, counting every member of "assets" by its name:
      // a pack with more is refused before any of its pictures is decoded.
      {"13 pictures are refused before any is decoded", "{\"assets\":{\"a\":\"" + small + "\"" + smalls(12) + "}}",
       kPictures, 0},
      {"12 pictures still convert", "{\"assets\":{\"a\":\"" + small + "\"" + smalls(11) + "}}", std::string(), 12},
      {"a member that is no picture counts as one", "{\"assets\":{\"n\":7" + smalls(12) + "}}", kPictures, 0},
      {"a name given twice counts once",
       "{\"assets\":{\"a\":\"" + small + "\"" + smalls(11) + ",\"s0\":\"" + small + "\"}}", std::string(), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int conversions = 0;
    const auto result = prepare_pack(bytes(c.payload), [&](std::span<const uint8_t> avif) {
      ++conversions;
      return avif_to_png(avif);
    });
    if (c.conversions) {
      EXPECT_EQ(conversions, *c.conversions);
    }
    if (const auto* message = std::get_if<const char*>(&c.outcome)) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *message);
    } else if (std::get<std::string>(c.outcome).empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, std::get<std::string>(c.outcome));
    }
  }
}

TEST_F(StorePicturesTest, NoiseFixtureReallyPassesThePictureLimit) {
  const auto png = avif_to_png(bytes(*noise_avif_));
  ASSERT_TRUE(png.has_value());
  EXPECT_GE(base64_encoded_size(png->size()), kMaxConvertedPicture);
}

TEST_F(StorePicturesTest, DownloadedPackIsSavedWithPngPictures) {
  test::TestStore store;
  test::TestSigner signer;
  test::TempDir downloads;
  const std::string payload =
      "\xEF\xBB\xBF{\"id\":\"pics\",\"assets\":{\"bg\":\"" + avif_url(*small_avif_) + "\",\"n\":[1,2]}}";
  store.put("primary", "pics", {.body = signer.signed_pack(payload)});
  StoreConfig cfg;
  cfg.primary = store.primary();
  cfg.fallback = store.fallback();
  cfg.ca_bundle = store.ca_bundle();
  cfg.downloads_folder = downloads.path();
  cfg.keys = signer.table();
  const auto result = run_theme_download("pics", cfg);
  ASSERT_TRUE(result.outcome->ok()) << result.outcome->error();
  EXPECT_EQ(test::read_file(downloads / "pics.sdpack"),
            "{\"id\":\"pics\",\"assets\":{\"bg\":\"data:image/png;base64," + *small_png_b64_ + "\",\"n\":[1,2]}}");
}

}  // namespace
}  // namespace tw
