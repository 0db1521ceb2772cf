/*
 * Tests run_theme_download against a local TestStore with a primary and a fallback listener, both
 * reached over HTTPS that is validated against a test certificate authority. Each test builds a
 * StoreConfig aimed at those listeners and at a temporary downloads folder, seeds answers for each
 * id with put, and runs a download on the calling thread. It then checks the result's message or
 * the saved file, and the exact paths each listener was asked for. Further tests cover the request
 * head, certificate trust, replacing a saved pack, concurrent downloads, cleanup of stale
 * temporary files, Content-Length parsing and the top-level id check on payloads.
 */
#include "core/store_download.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <thread>

#include "core/theme_id.h"
#include "tests/core/test_signer.h"
#include "tests/core/test_store.h"

namespace tw {
namespace {

using test::kPictures;
using test::kTooLarge;
using test::TestSigner;
using test::TestStore;

// Result texts the download must carry word for word. kTooLarge and kPictures come from the test
// store header.
constexpr const char* kNotInStore = "This theme is not in the store.";
constexpr const char* kNoAnswer = "The store did not answer.";
constexpr const char* kEmpty = "The download is empty.";
constexpr const char* kNotAsked = "The downloaded theme is not the one that was asked for.";
constexpr const char* kNotSaved = "The theme could not be saved.";

// Builds a small pack for id. extra is spliced in before the closing brace and so must begin with
// a comma: pack_json("ok") gives {"id":"ok","name":"Test"}.
std::string pack_json(std::string_view id, std::string_view extra = {}) {
  return "{\"id\":\"" + std::string(id) + "\",\"name\":\"Test\"" + std::string(extra) + "}";
}

// A signed body of exactly `size` bytes whose payload is a pack for `id`.
std::string signed_body_of_size(const TestSigner& signer, std::string_view id, std::size_t size) {
  // head leaves the pad string open; the 2 subtracted below counts its closing quote and brace.
  const std::string head = pack_json(id, ",\"pad\":\"");
  // A signed empty payload measures the line plus newline. The signature length can differ on the
  // next signing, so the loop signs again until the total is exactly size.
  const std::size_t line = signer.signed_pack("").size();  // line + newline (signature length varies)
  for (;;) {
    // For example, size 1000, a line of 100 and a head of 40 give 858 pad bytes.
    const std::size_t pad = size - line - head.size() - 2;
    std::string body = signer.signed_pack(head + std::string(pad, 'a') + "\"}");
    if (body.size() == size) return body;
  }
}

// The test store's limits (see StoreDownloadTest::config).
constexpr std::chrono::milliseconds kConnectLimit{60000};
// kLingerSeconds below works out to 2 × 120000 / 1000 = 240 s.
constexpr std::chrono::milliseconds kOverallLimit{120000};
// Longer than the overall limit: a client that waited for the end of such a connection would
// run out of time instead of finishing.
constexpr double kLingerSeconds = 2.0 * kOverallLimit.count() / 1000;

// A port on 127.0.0.1 where nothing listens.
int closed_port() {
  // Binding to port 0 lets the system pick a free loopback port. The port is read back and the
  // socket closed without listening, so a connection there is refused.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// One TestStore and one TestSigner live for the whole suite. SetUp clears stored answers and
// recorded requests before each test, and each fixture instance brings its own temporary downloads
// folder in downloads_.
class StoreDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new TestStore;
    signer_ = new TestSigner;
  }
  static void TearDownTestSuite() {
    delete store_;
    delete signer_;
  }
  void SetUp() override { store_->clear(); }

  // Aims both store addresses and the CA bundle at the test store, saves under this test's folder
  // and trusts only the signer's key. Tests change fields of the returned copy as they need.
  StoreConfig config() const {
    StoreConfig c;
    c.primary = store_->primary();
    c.fallback = store_->fallback();
    c.ca_bundle = store_->ca_bundle();
    c.downloads_folder = downloads_.path() + "/store/downloads";
    c.keys = signer_->table();
    // Far above what a busy machine needs for a loopback handshake and a 16 MiB body, so
    // that only the stalled answers below ever run into a limit.
    c.connect_limit = kConnectLimit;
    c.overall_limit = kOverallLimit;
    return c;
  }
  // Where a successful download of id is expected on disk, under the downloads_folder that
  // config() sets.
  std::string saved_path(std::string_view id) const {
    return downloads_.path() + "/store/downloads/" + std::string(id) + ".sdpack";
  }

  static TestStore* store_;
  static TestSigner* signer_;
  test::TempDir downloads_;
};

TestStore* StoreDownloadTest::store_ = nullptr;
TestSigner* StoreDownloadTest::signer_ = nullptr;

// Each case seeds the store, may adjust the config, runs one download, then checks the message or
// the saved payload. It also checks the exact list of paths asked of each listener.
TEST_F(StoreDownloadTest, OutcomesInTheOrderOfTheChecks) {
  using Answer = TestStore::Answer;
  const std::string ok_payload = pack_json("ok");
  const std::string bom_payload = "\xEF\xBB\xBF" + pack_json("bom");
  // Exactly kMaxPackBody bytes, signed, for the id "other": it passes both size checks and fails
  // only on the id.
  const std::string max_body_wrong_id = signed_body_of_size(*signer_, "other", kMaxPackBody);
  // One byte over the limit and not signed, so the size check has to refuse it before any
  // signature check.
  const std::string oversize_body(kMaxPackBody + 1, 'x');
  // The payload holds kMaxSavedPack pad bytes plus the rest of the JSON, so on its own it is
  // larger than kMaxSavedPack.
  const std::string unsaveable = signer_->signed_pack(pack_json("big", ",\"pad\":\"" + std::string(kMaxSavedPack, 'a') + "\""));
  const std::string chunked_payload = pack_json("chunked");
  const std::string chunked_body = signer_->signed_pack(chunked_payload);
  char chunk_size[32];
  // Chunked framing states the chunk length in hex: a 300-byte body gives 12c followed by CRLF.
  std::snprintf(chunk_size, sizeof chunk_size, "%zx\r\n", chunked_body.size());
  const std::string trailer_payload = pack_json("trailers");
  const std::string trailer_body = signer_->signed_pack(trailer_payload);
  char trailer_chunk_size[32];
  std::snprintf(trailer_chunk_size, sizeof trailer_chunk_size, "%zx\r\n", trailer_body.size());

  // The counts say how many requests each listener must record, and default to one each. adjust
  // edits the config after config() has built it.
  struct Case {
    const char* name;
    std::string id;
    std::function<void(const std::string& id)> serve;  // primary answers 503 unless serve says otherwise
    std::variant<const char*, std::string> outcome;    // a message, or the payload saved
    std::size_t primary_requests = 1;
    std::size_t fallback_requests = 1;
    std::function<void(StoreConfig&)> adjust = nullptr;
  };
  auto primary_503 = [](const std::string& id) {
    store_->put("primary", id, Answer{.head = "HTTP/1.1 503 Busy\r\nContent-Length: 0"});
  };
  // Returns a serve function in which the primary answers 503 and the fallback answers a, so the
  // download must go on to the fallback.
  auto fallback = [&](Answer a) {
    return [=](const std::string& id) {
      store_->put("primary", id, Answer{.head = "HTTP/1.1 503 Busy\r\nContent-Length: 0"});
      store_->put("fallback", id, a);
    };
  };
  // A correctly signed pack whose id is the given one.
  auto signed_ok = [&](const std::string& id) { return signer_->signed_pack(pack_json(id)); };
  // Signed once: a signature's length varies from one signing to the next, so a declared length
  // must be taken from the very body that is sent.
  const std::string plus_body = signed_ok("plus");
  const std::string keep_body = signed_ok("keep");

  // Non-2xx answers such as 503 or a redirect send the download on to the fallback. The fallback's
  // own status is reported as "The store answered N."
  const std::vector<Case> cases = {
      {"primary answers, fallback untouched", "ok",
       [&](const std::string& id) { store_->put("primary", id, Answer{.body = signed_ok(id)}); }, ok_payload, 1, 0},
      {"fallback after a busy primary", "fb", fallback(Answer{.body = signed_ok("fb")}), pack_json("fb")},
      {"id that begins with a digit", "9lives",
       [&](const std::string& id) { store_->put("primary", id, Answer{.body = signed_ok(id)}); }, pack_json("9lives"),
       1, 0},
      {"id outside the syntax", "Bad.Id", [](const std::string&) {}, kNotInStore, 0, 0},
      {"nothing answers", "gone", [](const std::string&) {}, kNoAnswer, 0, 0,
       [](StoreConfig& c) {
         c.primary = store_->primary_by_wrong_name();  // certificate for another name
         // The fallback is a port where nothing listens, so neither address gives an answer.
         c.fallback = "https://127.0.0.1:" + std::to_string(closed_port());
       }},
      {"status of the fallback", "st", fallback(Answer{.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0"}),
       "The store answered 404."},
      {"redirect not followed", "moved",
       [&](const std::string& id) {
         // The primary's redirect, aimed at a good pack on the fallback, is not followed; it only
         // leads to the normal fallback try, whose 302 becomes the reported status. elsewhere's
         // pack is never requested.
         store_->put("primary", id,
                     Answer{.head = "HTTP/1.1 301 Moved\r\nLocation: " + store_->fallback() +
                                    "/packs/elsewhere.sdpack\r\nContent-Length: 0"});
         store_->put("fallback", id, Answer{.head = "HTTP/1.1 302 Found\r\nLocation: /packs/x.sdpack\r\nContent-Length: 0"});
         store_->put("fallback", "elsewhere", Answer{.body = signed_ok(id)});
       },
       "The store answered 302."},
      {"declared too large, body never read", "decl",
       fallback(Answer{.head = "HTTP/1.1 200 OK\r\nContent-Length: 16777729", .stall = 0}), kTooLarge},
      {"declared with a plus sign", "plus",
       fallback(Answer{.body = plus_body, .head = "HTTP/1.1 200 OK\r\nContent-Length: +" + std::to_string(plus_body.size())}),
       pack_json("plus")},
      {"declared length ends the body on a kept-open connection", "keep",
       fallback(Answer{.body = keep_body,
                       .head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(keep_body.size()),
                       .linger = kLingerSeconds}),
       pack_json("keep")},
      {"declared -1 ignored", "neg",
       fallback(Answer{.body = signed_ok("neg"), .head = "HTTP/1.1 200 OK\r\nContent-Length: -1\r\nConnection: close"}),
       pack_json("neg")},
      {"declared abc ignored", "abc",
       fallback(Answer{.body = signed_ok("abc"), .head = "HTTP/1.1 200 OK\r\nContent-Length: abc\r\nConnection: close"}),
       pack_json("abc")},
      {"declared empty ignored", "nolen",
       fallback(Answer{.body = signed_ok("nolen"), .head = "HTTP/1.1 200 OK\r\nContent-Length: \r\nConnection: close"}),
       pack_json("nolen")},
      {"chunked body", "chunked",
       fallback(Answer{.body = std::string(chunk_size) + chunked_body + "\r\n0\r\n\r\n",
                       .head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked"}),
       chunked_payload},
      // Trailer fields come after the body and frame nothing, a length among them neither.
      {"chunked body with trailers", "trailers",
       fallback(Answer{.body = std::string(trailer_chunk_size) + trailer_body + "\r\n0\r\nContent-Length: 99999999999\r\n\r\n",
                       .head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: Content-Length"}),
       trailer_payload},
      {"body cut short", "short",
       fallback(Answer{.body = std::string(50, 'x'), .head = "HTTP/1.1 200 OK\r\nContent-Length: 100"}), kNoAnswer},
      // The store holds a stalled answer for 120 s; the limit lies far below that, and far above
      // what a busy machine needs to reach the store and send the request.
      {"stalled body", "stall", fallback(Answer{.body = signed_ok("stall"), .stall = 10}), kNoAnswer, 1, 1,
       [](StoreConfig& c) { c.overall_limit = std::chrono::milliseconds(15000); }},
      {"body of the largest size passes the size checks", "big16", fallback(Answer{.body = max_body_wrong_id}),
       kNotAsked},
      {"body one byte larger", "big17",
       fallback(Answer{.body = oversize_body, .head = "HTTP/1.1 200 OK\r\nConnection: close"}), kTooLarge},
      {"empty body", "empty", fallback(Answer{.body = ""}), kEmpty},
      {"no signature line", "unsigned", fallback(Answer{.body = pack_json("unsigned")}),
       "This file carries no signature line."},
      {"altered", "altered", fallback(Answer{.body = signed_ok("altered") + " "}),
       "This theme has been altered since it was signed."},
      {"another theme", "wanted", fallback(Answer{.body = signed_ok("other")}), kNotAsked},
      {"picture text without assets", "noassets",
       fallback(Answer{.body = signer_->signed_pack(pack_json("noassets", ",\"about\":\"data:image/avif;base64,\""))}),
       kPictures},
      {"too large to save", "big", fallback(Answer{.body = unsaveable}), kTooLarge},
      {"byte order mark kept without pictures", "bom", fallback(Answer{.body = signer_->signed_pack(bom_payload)}),
       bom_payload},
      {"folder cannot be made", "nosave", fallback(Answer{.body = signed_ok("nosave")}), kNotSaved, 1, 1,
       [&](StoreConfig& c) {
         // A plain file stands where a parent folder must be created, so making the downloads
         // folder fails and the save reports kNotSaved.
         test::write_file(downloads_.path() + "/file", "x");
         c.downloads_folder = downloads_.path() + "/file/store";
       }},
  };
  (void)primary_503;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, since SetUp runs only once for the whole loop.
    store_->clear();
    c.serve(c.id);
    StoreConfig cfg = config();
    if (c.adjust) c.adjust(cfg);
    // The download runs on this thread and returns its result directly, holding either the saved
    // theme URL or a message.
    const ThemeDownloadResult result = run_theme_download(c.id, cfg);
    EXPECT_EQ(result.id, c.id);
    ASSERT_TRUE(result.outcome.has_value());
    if (const auto* message = std::get_if<const char*>(&c.outcome)) {
      ASSERT_FALSE(result.outcome->ok()) << result.outcome->value();
      EXPECT_EQ(result.outcome->error(), *message);
    } else {
      ASSERT_TRUE(result.outcome->ok()) << result.outcome->error();
      // On success the value is saved_theme_url(id), and the file holds the payload alone, without
      // the signature line.
      EXPECT_EQ(result.outcome->value(), saved_theme_url(c.id));
      EXPECT_EQ(test::read_file(saved_path(c.id)), std::get<std::string>(c.outcome));
    }
    // Every request to either listener must be for /packs/<id>.sdpack. For example, a primary that
    // answers gives the counts 1 and 0.
    const std::string path = "/packs/" + c.id + ".sdpack";
    EXPECT_EQ(store_->requests("primary"), std::vector<std::string>(c.primary_requests, path));
    EXPECT_EQ(store_->requests("fallback"), std::vector<std::string>(c.fallback_requests, path));
  }
}

// The head must be exactly what curl sends by default: request line, Host, curl's own User-Agent
// and Accept, with nothing added. The Host is the primary address without its scheme.
TEST_F(StoreDownloadTest, RequestCarriesNoHeaderOfOurOwn) {
  store_->put("primary", "hdr", {.body = signer_->signed_pack(pack_json("hdr"))});
  ASSERT_TRUE(run_theme_download("hdr", config()).outcome->ok());
  const std::string head = store_->request_heads("primary");
  const std::string host = store_->primary().substr(std::string("https://").size());
  EXPECT_EQ(head, "GET /packs/hdr.sdpack HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: libcurl/" +
                      curl_version_info(CURLVERSION_NOW)->version + "\r\nAccept: */*\r\n\r\n");
}

TEST_F(StoreDownloadTest, UntrustedCertificateIsNoAnswer) {
  // The system's roots do not know the test authority; validation is never turned off.
  store_->put("primary", "trust", {.body = signer_->signed_pack(pack_json("trust"))});
  StoreConfig cfg = config();
  // Without the bundle only the system's roots are trusted. The fallback is set to the primary so
  // both tries meet the same certificate.
  cfg.ca_bundle.clear();
  cfg.fallback = cfg.primary;
  const auto result = run_theme_download("trust", cfg);
  ASSERT_FALSE(result.outcome->ok());
  EXPECT_EQ(result.outcome->error(), kNoAnswer);
  // The handshake fails before any HTTP request is sent, so the store records none.
  EXPECT_TRUE(store_->requests("primary").empty());
}

// First saves a small pack, then has a larger save of the same id fail part way, then saves the
// larger one normally.
TEST_F(StoreDownloadTest, NewPackReplacesTheOldAndAFailedSaveKeepsIt) {
  const std::string first = pack_json("keep", ",\"v\":1");
  const std::string second = pack_json("keep", ",\"v\":2,\"pad\":\"" + std::string(100000, 'b') + "\"");
  store_->put("primary", "keep", {.body = signer_->signed_pack(first)});
  ASSERT_TRUE(run_theme_download("keep", config()).outcome->ok());
  EXPECT_EQ(test::read_file(saved_path("keep")), first);

  // A file size limit makes the write of the larger pack fail half way.
  store_->clear();
  store_->put("primary", "keep", {.body = signer_->signed_pack(second)});
  // The soft file size limit drops to 50000 bytes, below the second pack's 100000-byte pad.
  // SIGXFSZ is ignored so that the over-limit write fails with an error rather than killing the
  // test process.
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 50000;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  // Both addresses reach the primary, so the fallback try fetches the same larger pack and fails
  // the same way.
  StoreConfig both_same = config();
  both_same.fallback = both_same.primary;
  const auto failed = run_theme_download("keep", both_same);
  // Limit and handler are restored straight after the download, so the checks and later tests
  // write normally.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(failed.outcome->ok());
  EXPECT_EQ(failed.outcome->error(), kNotSaved);
  // The earlier pack survives whole, and the failed save leaves no temporary file beside it.
  EXPECT_EQ(test::read_file(saved_path("keep")), first);
  EXPECT_EQ(test::list_dir(downloads_.path() + "/store/downloads"), std::vector<std::string>{"keep.sdpack"});

  const auto replaced = run_theme_download("keep", config());
  ASSERT_TRUE(replaced.outcome->ok());
  EXPECT_EQ(test::read_file(saved_path("keep")), second);
}

// Six downloads at once: four of "same" and two of "other", repeated for three rounds.
TEST_F(StoreDownloadTest, DownloadsSideBySide) {
  // Two ids, and the same id twice with different (valid) packs served by the two
  // listeners: every result arrives and the saved file is always one whole pack.
  const std::string pad(4 << 20, 'p');
  const std::string a = pack_json("same", ",\"v\":\"a\",\"pad\":\"" + pad + "\"");
  const std::string b = pack_json("same", ",\"v\":\"b\",\"pad\":\"" + pad + "\"");
  const std::string other = pack_json("other", ",\"pad\":\"" + pad + "\"");
  store_->put("primary", "same", {.body = signer_->signed_pack(a)});
  store_->put("fallback", "same", {.body = signer_->signed_pack(b)});
  store_->put("primary", "other", {.body = signer_->signed_pack(other)});
  store_->put("fallback", "other", {.body = signer_->signed_pack(other)});

  for (int round = 0; round < 3; ++round) {
    StoreConfig from_primary = config();
    StoreConfig from_fallback = config();
    // from_fallback tries the fallback listener first, which serves pack b for "same".
    std::swap(from_fallback.primary, from_fallback.fallback);
    std::vector<ThemeDownloadResult> results(6);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // Even-numbered threads download through the primary, odd ones through the fallback. Each
      // thread writes only its own slot in results.
      threads.emplace_back([&, i] { results[i] = run_theme_download("same", i % 2 ? from_fallback : from_primary); });
    }
    threads.emplace_back([&] { results[4] = run_theme_download("other", from_primary); });
    threads.emplace_back([&] { results[5] = run_theme_download("other", from_fallback); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
      ASSERT_TRUE(r.outcome->ok()) << r.outcome->error();
      EXPECT_EQ(r.outcome->value(), saved_theme_url(r.id));
    }
    const auto saved = test::read_file(saved_path("same"));
    // Whichever save finished last, the file is one whole pack, never a mix of a and b.
    EXPECT_TRUE(saved == a || saved == b);
    EXPECT_EQ(test::read_file(saved_path("other")), other);
    EXPECT_EQ(test::list_dir(downloads_.path() + "/store/downloads"),
              (std::vector<std::string>{"other.sdpack", "same.sdpack"}));
  }
}

// A save cut short leaves a temporary file with a random part in its name, which no later
// save would overwrite; the next save clears such files, and nothing else, once they are old
// or changed in the future (the clock was set back after the save was cut short).
TEST(SavePack, RemovesTemporaryFilesThatCutShortSavesLeft) {
  // Entries are created with chosen change times, then one save of an unrelated id must remove
  // exactly those marked removed.
  test::TempDir dir;
  const std::string folder = dir.path();
  enum class Kind { File, Link, Folder, Fifo };
  // When each entry was last changed: now, an hour ago, or a day from now.
  enum class When { Now, HourAgo, DayAhead };
  // Old entries were changed an hour ago, which counts as old enough for removal.
  constexpr When Old = When::HourAgo;
  // Only regular files named dot, id, .sdpack., exactly six letters or digits, then .part, are
  // removed. The name patterns that differ from this, the link, the folder and the FIFO all stay.
  struct Entry {
    const char* name;
    Kind kind;
    When changed;
    bool removed;
  } entries[] = {
      {".abc.sdpack.Ab3xY9.part", Kind::File, Old, true},
      {".other-id.sdpack.zzzzzz.part", Kind::File, Old, true},
      {".9lives.sdpack.000000.part", Kind::File, Old, true},
      {".abc.sdpack.Fresh1.part", Kind::File, When::Now, false},  // a save that may still be running
      {".abc.sdpack.Future.part", Kind::File, When::DayAhead, true},
      {".abc.sdpack.part", Kind::File, Old, false},
      {".abc.sdpack.Ab3xY.part", Kind::File, Old, false},
      {".abc.sdpack.Ab3xY9Z.part", Kind::File, Old, false},
      {".abc.sdpack.Ab3x_9.part", Kind::File, Old, false},
      {".Abc.sdpack.Ab3xY9.part", Kind::File, Old, false},
      {"..sdpack.Ab3xY9.part", Kind::File, Old, false},
      {"abc.sdpack.Ab3xY9.part", Kind::File, Old, false},
      {".abc.sdpack.Ab3xY9.part.bak", Kind::File, Old, false},
      {".abc.json.Ab3xY9.part", Kind::File, Old, false},
      {"abc.sdpack", Kind::File, Old, false},
      {"target", Kind::File, Old, false},
      {".link.sdpack.Ab3xY9.part", Kind::Link, Old, false},  // neither the link nor "target" goes
      {".folder.sdpack.Ab3xY9.part", Kind::Folder, Old, false},
      {".fifo.sdpack.Ab3xY9.part", Kind::Fifo, Old, false},
  };
  for (const auto& e : entries) {
    const std::string path = folder + "/" + e.name;
    switch (e.kind) {
      case Kind::File: test::write_file(path, "half a pack"); break;
      case Kind::Link: ASSERT_EQ(symlink((folder + "/target").c_str(), path.c_str()), 0); break;
      case Kind::Folder: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
      case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    }
    // Sets both access and change times. AT_SYMLINK_NOFOLLOW dates the link itself rather than its
    // target.
    if (e.changed != When::Now) {
      // An hour back is -3600 s; a day ahead is +86400 s.
      const time_t t = time(nullptr) + (e.changed == When::HourAgo ? -3600 : 86400);
      const struct timespec times[2] = {{t, 0}, {t, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << e.name;
    }
  }

  // A save for a new id runs the cleanup across the whole folder.
  ASSERT_TRUE(save_pack(folder, "new", "{\"id\":\"new\"}").ok());

  std::vector<std::string> want{"new.sdpack"};
  for (const auto& e : entries) {
    if (!e.removed) want.push_back(e.name);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(test::list_dir(folder), want);
  // target keeps its content, so the cleanup neither removed the link nor followed it.
  EXPECT_EQ(test::read_file(folder + "/target"), "half a pack");
}

// Accepts one optional plus and at most 20 digits, leading zeros included, up to UINT64_MAX.
// 18446744073709551616 is one past that, and the 21-digit 1 is refused on length alone.
TEST(ContentLength, UnsignedDecimalOrNothing) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  const std::vector<Case> cases = {
      {"0", 0},
      {"100", 100},
      {"+100", 100},
      {"0016777729", 16777729},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"000000000000000000001", std::nullopt},  // too many digits
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"abc", std::nullopt},
      {"1 2", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_content_length(c.text), c.value);
  }
}

// payload_has_id is true only when the whole payload, after at most one byte order mark, is a
// single strict JSON object whose top-level id member is a string equal to the wanted id once
// escapes are decoded. Nested ids don't count, differing duplicate ids fail, numbers too large for
// a double fail while tiny ones pass, and 100000 levels of nesting must be handled without
// failing.
TEST(PackIdentity, TopLevelIdMustMatch) {
  struct Case {
    const char* name;
    std::string payload;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"plain", R"({"id":"abc"})", true},
      {"with whitespace and members", " \n{\"a\":[1,{\"id\":\"x\"}],\"id\" : \"abc\"}\n", true},
      {"byte order mark", "\xEF\xBB\xBF{\"id\":\"abc\"}", true},
      {"escaped id", R"({"id":"\u0061bc"})", true},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{\"id\":\"abc\"}", false},
      {"other id", R"({"id":"abd"})", false},
      {"id in upper case", R"({"id":"ABC"})", false},
      {"id not a string", R"({"id":1})", false},
      {"id an object", R"({"id":{"id":"abc"}})", false},
      {"no id", R"({"name":"abc"})", false},
      {"only a nested id", R"({"x":{"id":"abc"}})", false},
      {"array", R"([{"id":"abc"}])", false},
      {"string", R"("abc")", false},
      {"not JSON", "{id:abc}", false},
      {"trailing data", R"({"id":"abc"} {})", false},
      {"two ids that differ", R"({"id":"abc","id":"abd"})", false},
      {"truncated", R"({"id":"abc")", false},
      {"bad UTF-8", "{\"id\":\"abc\",\"x\":\"\xff\"}", false},
      {"escaped key", R"({"\u0069d":"abc"})", true},
      {"every kind of value", R"({"a":[true,false,null,-0,0.5,1e3,-2E-2,{},[],""],"id":"abc","b":"\"\\\/\b\f\n\r\t\ud83d\ude00"})", true},
      {"UTF-8 text", "{\"id\":\"abc\",\"x\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}", true},
      {"deep nesting", "{\"id\":\"abc\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}", true},
      {"unclosed nesting", "{\"id\":\"abc\",\"x\":" + std::string(100000, '[') + "}", false},
      {"overlong UTF-8", "{\"id\":\"abc\",\"x\":\"\xC0\xAF\"}", false},
      {"encoded surrogate", "{\"id\":\"abc\",\"x\":\"\xED\xA0\x80\"}", false},
      {"above U+10FFFF", "{\"id\":\"abc\",\"x\":\"\xF4\x90\x80\x80\"}", false},
      {"cut UTF-8", "{\"id\":\"abc\",\"x\":\"\xE2\x82\"}", false},
      {"lone high surrogate", R"({"id":"abc","x":"\ud83d"})", false},
      {"lone low surrogate", R"({"id":"abc","x":"\ude00"})", false},
      {"bad escape", R"({"id":"abc","x":"\a"})", false},
      {"short unicode escape", R"({"id":"abc","x":"\u12"})", false},
      {"control character", "{\"id\":\"abc\",\"x\":\"\t\"}", false},
      {"leading zero", R"({"id":"abc","x":01})", false},
      {"bare minus", R"({"id":"abc","x":-})", false},
      {"dot without digits", R"({"id":"abc","x":1.})", false},
      {"exponent without digits", R"({"id":"abc","x":1e+})", false},
      {"trailing comma", R"({"id":"abc","x":[1,]})", false},
      {"trailing comma in object", R"({"id":"abc",})", false},
      {"missing colon", R"({"id" "abc"})", false},
      {"single quotes", R"({'id':'abc'})", false},
      {"literal cut", R"({"id":"abc","x":tru})", false},
      {"number beyond a double", R"({"id":"abc","x":1e400})", false},
      {"long integer beyond a double", "{\"id\":\"abc\",\"x\":" + std::string(400, '9') + "}", false},
      {"tiny number", R"({"id":"abc","x":-1e-400})", true},
      {"comment", R"({"id":"abc"/* c */})", false},
      {"empty", "", false},
      {"only whitespace", " \n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The payload is passed as a byte span over the string's data, compared against the id "abc".
    EXPECT_EQ(payload_has_id({reinterpret_cast<const uint8_t*>(c.payload.data()), c.payload.size()}, "abc"), c.ok);
  }
}

}  // namespace
}  // namespace tw
