#include "core/store_download.h"
#include "core/json_text.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "avif/avif_to_png.h"
#include "build_settings.h"
#include "core/base64.h"
#include "core/data_dir.h"
#include "core/json_check.h"
#include "core/theme_id.h"

namespace tw {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

const char* const kNotInStore = "This theme is not in the store.";
// Both views stand on string literals, so their data ends in a NUL.
const char* const kNoAnswer = kStoreNoAnswer.data();
const char* const kTooLarge = kStoreTooLarge.data();
const char* const kEmpty = "The download is empty.";
const char* const kNotAsked = "The downloaded theme is not the one that was asked for.";
const char* const kPicturesFailed = "This theme's pictures could not be prepared.";
const char* const kNotSaved = "The theme could not be saved.";

std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One leading byte order mark is not part of the document.
std::string_view skip_bom(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

// ---------------------------------------------------------------------------------------
// HTTP

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_curl_ready() {
  // curl_global_init is not safe to run from two threads at once.
  static CurlGlobal once;
  (void)once;
}

struct Fetch {
  CURL* curl = nullptr;
  AnswerFraming framing;
};

// libcurl's callbacks are C: nothing may unwind through them. The only exception our
// code can raise is memory exhaustion, which is fatal anyway.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  try {
    auto& f = *static_cast<Fetch*>(user);
    const std::string_view line(data, size * count);
    long status = 0;
    if (line == "\r\n" || line == "\n") curl_easy_getinfo(f.curl, CURLINFO_RESPONSE_CODE, &status);
    return f.framing.head_line(line, status) ? line.size() : 0;
  } catch (...) {
    std::abort();
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  try {
    auto& f = *static_cast<Fetch*>(user);
    const std::string_view part(data, size * count);
    return f.framing.body_part(part) ? part.size() : 0;
  } catch (...) {
    std::abort();
  }
}

// One GET of the pack address with a fresh client: the body, or the failure message.
Result<Body> fetch_pack(const std::string& url, const StoreConfig& config) {
  ensure_curl_ready();
  Fetch f;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail(kNoAnswer);
  f.curl = curl.get();
  CURL* h = curl.get();

  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  const std::string user_agent = std::string("libcurl/") + version->version;

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!config.ca_bundle.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, config.ca_bundle.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_limit.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(config.overall_limit.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Larger reads than the default 16 KiB: fewer calls for a body of up to 16 MiB.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
  // We read Content-Length ourselves: a value that is not a number is ignored rather
  // than failing the answer, and a number frames the body.
  curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &f);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &f);

  const CURLcode rc = curl_easy_perform(h);
  return std::move(f.framing).finish(rc == CURLE_OK);
}

// ---------------------------------------------------------------------------------------
// JSON

using json = nlohmann::json;


// The most pictures a pack holds: the page refuses a pack whose "assets" has more members,
// whatever they hold. Each AVIF picture can cost a decode at the decoder's frame bound, so a
// pack with more is refused before any of them is decoded, not after every one has been.
constexpr std::size_t kMaxPackAssets = 12;

// Writes the document back compactly while it is read, keeping aside the AVIF pictures
// that are direct string members of the top-level "assets" object; convert() then turns
// them into PNG pictures in their places. Nothing is decoded until the whole document has
// been read and its "assets" are known to hold no more members than a pack may, so a pack
// that is refused anyway costs no conversion. Conversion stops at the first picture that
// takes the picture data past its limit: decoding the pictures after it would only hold
// the download for nothing.
class PictureRewrite : public nlohmann::json_sax<json> {
 public:
  explicit PictureRewrite(const PictureConverter& convert) : convert_(convert) {}

  std::string out;  // the document, without the values of the AVIF pictures
  const char* failure = nullptr;
  bool saw_assets = false;
  std::size_t picture_data = 0;

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override { return scalar(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return scalar(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(std::to_string(v)); }
  // The number as it was written, so that no digit changes.
  bool number_float(number_float_t, const string_t& raw) override { return scalar(raw); }
  bool binary(binary_t&) override { return fail_with(kPicturesFailed); }
  bool string(string_t& s) override {
    if (!before_value(false)) return false;
    if (in_assets_member()) return asset(s);
    append_json_string(out, s);
    return true;
  }
  bool key(string_t& k) override {
    Frame& top = stack_.back();
    if (top.assets && !note_asset_name(k)) return fail_with(kPicturesFailed);
    if (!top.first) out += ',';
    top.first = false;
    append_json_string(out, k);
    out += ':';
    next_is_assets_ = stack_.size() == 1 && k == "assets";
    return true;
  }
  bool start_object(std::size_t) override {
    if (!before_value(true)) return false;
    out += '{';
    stack_.push_back({true, true, next_is_assets_opened_});
    if (next_is_assets_opened_) asset_names_.clear();
    next_is_assets_opened_ = false;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    out += '}';
    return true;
  }
  bool start_array(std::size_t) override {
    if (!before_value(false)) return false;
    out += '[';
    stack_.push_back({false, true, false});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    out += ']';
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail_with(kPicturesFailed);
  }

  // After the whole document has been read: the document with every AVIF picture kept aside
  // converted to a PNG data address in its place, or the failure.
  Result<std::string> convert() {
    std::string doc;
    doc.reserve(out.size());
    std::size_t from = 0;
    for (Picture& picture : pictures_) {
      doc.append(out, from, picture.at - from);
      from = picture.at;
      const auto png = convert_(std::exchange(picture.avif, {}));
      if (!png) return fail(kPicturesFailed);
      const std::size_t encoded = base64_encoded_size(png->size());
      if (encoded >= kMaxConvertedPicture) return fail(kTooLarge);
      if (!count(encoded)) return fail(kTooLarge);
      doc += '"';
      doc += kPngDataPrefix;
      base64_encode_to(*png, doc);
      doc += '"';
    }
    doc.append(out, from);
    return doc;
  }

 private:
  struct Frame {
    bool object;
    bool first;
    bool assets;  // this object is the top-level "assets"
  };
  // An AVIF picture kept aside: its bytes, and where its value goes in `out`.
  struct Picture {
    std::size_t at;
    std::vector<uint8_t> avif;
  };

  bool fail_with(const char* message) {
    if (!failure) failure = message;
    return false;
  }

  // Commas between array items; the "assets" member must hold an object.
  bool before_value(bool is_object) {
    if (next_is_assets_) {
      next_is_assets_ = false;
      if (!is_object) return fail_with(kPicturesFailed);
      saw_assets = true;
      next_is_assets_opened_ = true;
    }
    if (!stack_.empty() && !stack_.back().object) {
      if (!stack_.back().first) out += ',';
      stack_.back().first = false;
    }
    return true;
  }

  bool scalar(std::string_view text) {
    if (!before_value(false)) return false;
    out += text;
    return true;
  }

  bool in_assets_member() const { return !stack_.empty() && stack_.back().assets; }

  // Counts the members of "assets" as the page does: by name, a name given twice once (the
  // page keeps the last value). False past the most a pack may hold.
  bool note_asset_name(const std::string& name) {
    if (std::ranges::find(asset_names_, name) != asset_names_.end()) return true;
    if (asset_names_.size() == kMaxPackAssets) return false;
    asset_names_.push_back(name);
    return true;
  }

  bool asset(const std::string& s) {
    if (!std::string_view(s).starts_with(kAvifDataPrefix)) {
      const std::size_t comma = s.find(',');
      if (!count(comma == std::string::npos ? s.size() : s.size() - comma - 1)) return false;
      append_json_string(out, s);
      return true;
    }
    auto avif = base64_decode(std::string_view(s).substr(kAvifDataPrefix.size()));
    if (!avif) return fail_with(kPicturesFailed);
    pictures_.push_back({out.size(), std::move(*avif)});
    return true;
  }

  // Adds one picture's data; past the limit nothing after it can change the answer.
  bool count(std::size_t size) {
    picture_data += size;
    return picture_data <= kMaxAssetsData || fail_with(kTooLarge);
  }

  std::vector<Frame> stack_;
  std::vector<std::string> asset_names_;  // of the "assets" object being read
  std::vector<Picture> pictures_;
  bool next_is_assets_ = false;
  bool next_is_assets_opened_ = false;
  const PictureConverter& convert_;
};

bool contains(std::string_view haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) !=
         haystack.end();
}

// The document after one byte order mark. A second mark is not JSON (the parser would
// otherwise skip it too).
std::optional<std::string_view> document_text(std::span<const uint8_t> payload) {
  const std::string_view doc = skip_bom(as_text(payload));
  if (!doc.empty() && static_cast<unsigned char>(doc.front()) == 0xEF) return std::nullopt;
  return doc;
}

// ---------------------------------------------------------------------------------------
// Saving

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string env_or(const char* name, std::string fallback) {
#ifdef TOCKWHEEL_TEST_HOOKS
  // Test builds only: the end-to-end tests point the host at a loopback store.
  if (const char* v = g_getenv(name); v && *v) return v;
#else
  (void)name;
#endif
  return fallback;
}

}  // namespace

bool payload_has_id(std::span<const uint8_t> payload, std::string_view id) {
  const auto doc = document_text(payload);
  return doc && json_object_member_is(*doc, "id", id);
}

bool has_avif_pictures(std::span<const uint8_t> payload) { return contains(as_text(payload), kAvifDataPrefix); }

Result<std::string> prepare_pack(std::span<const uint8_t> payload, const PictureConverter& convert) {
  if (!has_avif_pictures(payload)) return std::string(as_text(payload));
  return rewrite_pictures(payload, convert);
}

Result<std::string> rewrite_pictures(std::span<const uint8_t> payload, const PictureConverter& convert) {
  const auto doc = document_text(payload);
  if (!doc) return fail(kPicturesFailed);
  PictureRewrite rewrite(convert);
  rewrite.out.reserve(doc->size());
  const bool parsed = json::sax_parse(doc->begin(), doc->end(), &rewrite, nlohmann::json::input_format_t::json, true);
  if (rewrite.failure) return fail(rewrite.failure);
  if (!parsed || !rewrite.saw_assets) return fail(kPicturesFailed);
  return rewrite.convert();
}

bool is_pack_temporary_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporaryEnd)) return false;
  name.remove_prefix(1);
  name.remove_suffix(kTemporaryEnd.size());
  if (name.size() < kTemporaryRandomLength) return false;
  const std::string_view random = name.substr(name.size() - kTemporaryRandomLength);
  for (char c : random) {
    if (!g_ascii_isalnum(c)) return false;
  }
  name.remove_suffix(kTemporaryRandomLength);
  if (!name.ends_with(kTemporaryMiddle)) return false;
  name.remove_suffix(kTemporaryMiddle.size());
  return is_theme_id(name);
}

void remove_stale_pack_temporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int fd = ::dirfd(dir);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_pack_temporary_name(entry->d_name)) continue;
    // The entry itself, never what a link points to; only regular files are ours to remove.
    struct stat st;
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // A save that is running writes its file now; one left for a minute was cut short. A
    // time in the future belongs to no running save either (the clock was set back since),
    // and waiting for the clock to pass it could keep a whole pack on disk for years.
    const std::time_t age = now - st.st_mtime;
    if (age >= 0 && age < kStaleTemporaryAge.count()) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

Result<std::string> save_pack(const std::string& folder, std::string_view id, std::string_view bytes) {
  if (g_mkdir_with_parents(folder.c_str(), 0777) != 0) return fail(kNotSaved);
  // A temporary file carries a random part, so no later save overwrites one that a save cut
  // short left behind (up to a whole pack); clear such leftovers of any id first.
  remove_stale_pack_temporaries(folder);
  const std::string final_name = std::string(id) + ".sdpack";
  // Each save writes a temporary file of its own (created exclusively), so two downloads
  // of one id never write into the same file; the rename then replaces the pack whole.
  const std::string temp_name = "." + std::string(id) + std::string(kTemporaryMiddle) +
                                std::string(kTemporaryRandomLength, 'X') + std::string(kTemporaryEnd);
  g_autofree char* temp = g_build_filename(folder.c_str(), temp_name.c_str(), nullptr);
  const int fd = g_mkstemp_full(temp, O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return fail(kNotSaved);
  // No fsync: what must hold is that the program ending mid-save never leaves a broken
  // pack, which the rename gives; a pack lost to a power cut is simply downloaded again.
  bool ok = write_all(fd, bytes);
  ok = ::close(fd) == 0 && ok;
  g_autofree char* target = g_build_filename(folder.c_str(), final_name.c_str(), nullptr);
  if (ok) ok = ::rename(temp, target) == 0;
  if (!ok) {
    ::unlink(temp);
    return fail(kNotSaved);
  }
  return std::string(target);
}

StoreConfig default_store_config() {
  StoreConfig config;
  config.primary = env_or("TOCKWHEEL_TEST_STORE_PRIMARY", build::kStorePrimary);
  config.fallback = env_or("TOCKWHEEL_TEST_STORE_FALLBACK", build::kStoreFallback);
  config.ca_bundle = env_or("TOCKWHEEL_TEST_STORE_CA", "");
  config.downloads_folder = downloads_dir();
  const std::string key_id = env_or("TOCKWHEEL_TEST_STORE_KEY_ID", build::kStoreKeyId);
  const std::string key_spki = env_or("TOCKWHEEL_TEST_STORE_KEY_SPKI", build::kStoreKeySpki);
  if (key_id == build::kStoreKeyId && key_spki == build::kStoreKeySpki) {
    config.keys = SIGNING_KEYS;
  } else {
    config.keys = {{key_id, key_spki}};
  }
  return config;
}

namespace {

// One attempt against one store address: the saved pack's address or the message.
Result<std::string> attempt(const std::string& base, std::string_view id, const StoreConfig& config) {
  const std::string url = base + "/packs/" + std::string(id) + ".sdpack";
  auto body = fetch_pack(url, config);
  if (!body) return fail(body.error());
  if (body->empty()) return fail(kEmpty);

  auto payload = verify_signed_pack(*body, config.keys);
  if (!payload) return fail(payload.error());
  if (!payload_has_id(*payload, id)) return fail(kNotAsked);

  // Without AVIF pictures the payload is saved as it lies in the body, uncopied.
  std::string rewritten;
  std::string_view bytes = as_text(*payload);
  if (has_avif_pictures(*payload)) {
    auto prepared = rewrite_pictures(*payload);
    if (!prepared) return fail(prepared.error());
    rewritten = std::move(*prepared);
    bytes = rewritten;
    Body().swap(*body);  // no longer needed; let it go before the disk work
  }
  if (bytes.size() > kMaxSavedPack) return fail(kTooLarge);

  auto saved = save_pack(config.downloads_folder, id, bytes);
  if (!saved) return fail(saved.error());
  return saved_theme_url(id);
}

}  // namespace

ThemeDownloadResult run_theme_download(std::string_view id, const StoreConfig& config) {
  ThemeDownloadResult result;
  result.id = std::string(id);
  if (!is_theme_id(id)) {
    result.outcome = Result<std::string>(fail(kNotInStore));
    return result;
  }
  auto outcome = attempt(config.primary, id, config);
  if (!outcome) outcome = attempt(config.fallback, id, config);
  result.outcome = std::move(outcome);
  return result;
}

}  // namespace tw
