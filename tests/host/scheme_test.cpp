/*
 * Tests serve_app_path, which answers a request path either from an asset lookup or, under
 * /store/downloads/, from pack files in a folder. The fixture makes a temporary folder holding one
 * pack, good-1.sdpack, and passes a lookup over a map that a test may extend before it calls
 * serve. The table test pins the status, the exact header list and the body for each kind of path.
 * Other tests pin which file kinds are served as packs, the fallback order for missing assets, the
 * extension-to-type table, and the embedded page and previews.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

#include "core/store_download.h"
#include "fifo_writer.h"
#include "main/embedded.h"
#include "main/scheme.h"

namespace tw {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

class Scheme : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = g_dir_make_tmp("tw-scheme-XXXXXX", nullptr);
    // These 15 bytes are what the downloads case expects as its Content-Length and body.
    ASSERT_TRUE(g_file_set_contents((std::string(dir_) + "/good-1.sdpack").c_str(), "{\"id\":\"good-1\"}", -1, nullptr));
  }
  void TearDown() override {
    // Only this pack is removed before g_rmdir, which fails on a folder that still holds anything,
    // so tests that add files delete them themselves.
    g_unlink((std::string(dir_) + "/good-1.sdpack").c_str());
    g_rmdir(dir_);
    g_free(dir_);
  }
  SchemeResponse serve(const std::string& path) { return serve_app_path(path, lookup_, dir_); }

  std::map<std::string, std::string> assets_{{"/slatedeck.html", "<html>page</html>"},
                                             {"/store/assets/deep-sea.webp", "RIFFwebp"},
                                             {"/js/app.js", "x"}};
  // The lookup captures this and matches keys exactly, so entries a test adds to assets_ are seen
  // by later serve calls, and a name differing only in case is missing.
  AssetLookup lookup_ = [this](std::string_view key) -> std::optional<std::string> {
    auto it = assets_.find(std::string(key));
    if (it == assets_.end()) return std::nullopt;
    return it->second;
  };
  gchar* dir_ = nullptr;
};

TEST_F(Scheme, AnswersEveryKindOfRequest) {
  const Headers forbidden{{"Content-Type", "text/plain"}};
  const Headers html{{"Content-Type", "text/html; charset=utf-8"}, {"Content-Length", "17"}};
  // Every refused or missing path gets the same lone text/plain header and an empty body. Found
  // assets add Content-Length, packs also add no-store, and the boot page is the one 200 answer
  // without a length. Dot segments, hidden names, doubled inner slashes, a backslash or
  // percent-encoding give 403.
  struct Case {
    const char* path;
    int status;
    Headers headers;
    std::string body;
  } cases[] = {
      {"/__boot", 200, {{"Content-Type", "text/html; charset=utf-8"}}, std::string(kBootPage)},
      {"//__boot", 404, forbidden, ""},
      {"/", 200, html, "<html>page</html>"},
      {"", 200, html, "<html>page</html>"},
      {"/slatedeck.html", 200, html, "<html>page</html>"},
      {"///slatedeck.html", 200, html, "<html>page</html>"},
      {"/slatedeck", 200, {{"Content-Type", "application/octet-stream"}, {"Content-Length", "17"}}, "<html>page</html>"},
      {"/js/app.js", 200, {{"Content-Type", "text/javascript"}, {"Content-Length", "1"}}, "x"},
      {"/store/assets/deep-sea.webp", 200, {{"Content-Type", "image/webp"}, {"Content-Length", "8"}}, "RIFFwebp"},
      {"/store/assets/deep-sea.WEBP", 404, forbidden, ""},
      {"/missing.png", 404, forbidden, ""},
      {"/store/downloads/good-1.sdpack", 200,
       {{"Content-Type", "application/json"}, {"Content-Length", "15"}, {"Cache-Control", "no-store"}},
       "{\"id\":\"good-1\"}"},
      {"/store/downloads/absent.sdpack", 404, forbidden, ""},
      {"/store/downloads/.sdpack", 403, forbidden, ""},
      {"/store/downloads/Good-1.sdpack", 403, forbidden, ""},
      {"/store/downloads/good-1.json", 403, forbidden, ""},
      {"/store/downloads/", 403, forbidden, ""},
      {"/store/downloads/../window.sdpack", 403, forbidden, ""},
      {"/store//assets/deep-sea.webp", 403, forbidden, ""},
      {"/js/", 403, forbidden, ""},
      {"/.hidden", 403, forbidden, ""},
      {"/js/../slatedeck.html", 403, forbidden, ""},
      {"/js/./app.js", 403, forbidden, ""},
      {"/a\\b", 403, forbidden, ""},
      {"/slatedeck%2Ehtml", 403, forbidden, ""},
  };
  for (const auto& c : cases) {
    SchemeResponse r = serve(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.headers, c.headers) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
}

TEST_F(Scheme, ServesOnlyRegularPacksUpToTheLargestSavedSize) {
  const std::string dir(dir_);
  const std::string pack = "{\"id\":\"good-1\"}";
  // The fixture's pack reached through a symlink is still served.
  ASSERT_EQ(symlink((dir + "/good-1.sdpack").c_str(), (dir + "/linked.sdpack").c_str()), 0);
  const int big = open((dir + "/big.sdpack").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(big, 0);
  // One byte over kMaxSavedPack, so it must be refused while largest, at exactly the limit, is
  // served whole.
  ASSERT_EQ(ftruncate(big, static_cast<off_t>(kMaxSavedPack) + 1), 0);
  close(big);
  const int largest = open((dir + "/largest.sdpack").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(largest, 0);
  ASSERT_EQ(ftruncate(largest, static_cast<off_t>(kMaxSavedPack)), 0);
  close(largest);
  ASSERT_EQ(g_mkdir((dir + "/folder.sdpack").c_str(), 0700), 0);
  {
    // A reader that opened this FIFO would get a valid pack, so the 404 expected below comes from
    // the file's kind, not its content. The block ends the FIFO before the files are unlinked.
    FifoWithWriter fifo(dir + "/piped.sdpack", pack);
    struct Case {
      const char* name;
      int status;
      size_t length;
    } cases[] = {
        {"linked", 200, pack.size()},
        {"largest", 200, kMaxSavedPack},
        {"big", 404, 0},
        {"folder", 404, 0},
        {"piped", 404, 0},
    };
    for (const auto& c : cases) {
      SchemeResponse r = serve(std::string("/store/downloads/") + c.name + ".sdpack");
      EXPECT_EQ(r.status, c.status) << c.name;
      EXPECT_EQ(r.body.size(), c.length) << c.name;
    }
  }
  // Removing the symlink leaves good-1.sdpack for TearDown, which expects only that file and then
  // an empty folder.
  for (const char* name : {"linked", "big", "largest", "piped"}) g_unlink((dir + "/" + name + ".sdpack").c_str());
  g_rmdir((dir + "/folder.sdpack").c_str());
}

TEST_F(Scheme, ResolverFallsBackToHtmlThenIndex) {
  assets_["/guide/index.html"] = "guide";
  EXPECT_EQ(serve("/guide").body, "guide");
  EXPECT_EQ(serve("/guide").headers[0].second, "application/octet-stream");  // the requested name decides
  // With no match for the path itself, the root index is the last fallback, yet its body still
  // goes out as the requested name's type, text/css.
  assets_["/index.html"] = "home";
  EXPECT_EQ(serve("/nothing-here.css").body, "home");
  EXPECT_EQ(serve("/nothing-here.css").headers[0].second, "text/css");
}

TEST(ContentType, FollowsTheExtensionTable) {
  // Extensions are given without their dot; an unlisted or empty one gets
  // application/octet-stream.
  std::pair<const char*, const char*> cases[] = {
      {"js", "text/javascript"}, {"htm", "text/html; charset=utf-8"}, {"html", "text/html; charset=utf-8"},
      {"css", "text/css"},       {"svg", "image/svg+xml"},             {"png", "image/png"},
      {"webp", "image/webp"},    {"woff2", "font/woff2"},              {"sdpack", "application/json"},
      {"avif", "application/octet-stream"}, {"", "application/octet-stream"}};
  for (auto [ext, type] : cases) EXPECT_EQ(content_type_for(ext), type) << ext;
}

TEST(EmbeddedAssets, HoldThePageAndSevenPreviewsAsBrotliStreams) {
  auto page = embedded_asset("/slatedeck.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<html"), std::string::npos);
  EXPECT_NE(page->find("Content-Security-Policy"), std::string::npos);
  for (const char* id : {"harbour-night", "desert-dawn", "paper-lanterns", "neon-arcade", "autumn-grove", "deep-sea",
                         "snow-cabin"}) {
    auto webp = embedded_asset(std::string("/store/assets/") + id + ".webp");
    ASSERT_TRUE(webp.has_value()) << id;
    // The WebP container marks at offsets 0 and 8 are checked on what embedded_asset returns, so
    // assets come back already decompressed.
    EXPECT_EQ(webp->substr(0, 4), "RIFF");
    EXPECT_EQ(webp->substr(8, 4), "WEBP");
  }
  EXPECT_FALSE(embedded_asset("/nothing").has_value());
  const uint8_t broken[] = {0x1b, 0xff, 0xff, 0xff};
  // A stream the decoder rejects yields an empty optional.
  EXPECT_FALSE(brotli_decompress(broken).has_value());
}

}  // namespace
}  // namespace tw
