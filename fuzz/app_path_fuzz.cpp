// Request paths of the app scheme come from whatever the web view loads. No path may reach
// a file outside the downloads folder or ask the asset set for a name with an empty,
// hidden or ".." piece, a backslash or a percent sign; every answer is one of the three
// the scheme gives, and a file's answer carries its length.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/scheme.h"

namespace {

// A scratch folder: "downloads" holds one saved pack; beside it lie files that a path
// escaping the folder would reach.
std::string root;
std::string downloads;
constexpr std::string_view kPack = "saved pack";
constexpr std::string_view kOutside = "outside the downloads folder";
const char* const kOutsideNames[] = {"abc.sdpack", "downloads.sdpack", "x.sdpack"};

void remove_scratch() {
  g_unlink((downloads + "/abc.sdpack").c_str());
  g_rmdir(downloads.c_str());
  for (const char* name : kOutsideNames) g_unlink((root + "/" + name).c_str());
  g_rmdir(root.c_str());
}

void make_scratch() {
  gchar* dir = g_dir_make_tmp("tw-app-path-XXXXXX", nullptr);
  if (!dir) abort();
  root = dir;
  g_free(dir);
  downloads = root + "/downloads";
  if (g_mkdir(downloads.c_str(), 0700) != 0) abort();
  g_file_set_contents((downloads + "/abc.sdpack").c_str(), kPack.data(), kPack.size(), nullptr);
  for (const char* name : kOutsideNames)
    g_file_set_contents((root + "/" + name).c_str(), kOutside.data(), kOutside.size(), nullptr);
  atexit(remove_scratch);
}

// A name the asset set may be asked for: "/" and then plain pieces.
bool is_plain_key(std::string_view key) {
  if (!key.starts_with('/')) return false;
  key.remove_prefix(1);
  if (key.find('\\') != std::string_view::npos || key.find('%') != std::string_view::npos) return false;
  for (size_t start = 0;;) {
    const size_t slash = key.find('/', start);
    const std::string_view piece = key.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (piece.empty() || piece.front() == '.') return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (root.empty()) make_scratch();
  const std::string_view path(reinterpret_cast<const char*>(data), size);

  const tw::AssetLookup assets = [](std::string_view key) -> std::optional<std::string> {
    if (!is_plain_key(key)) __builtin_trap();
    if (key == "/slatedeck.html" || key == "/js/app.js") return std::string(key);
    return std::nullopt;
  };
  const tw::SchemeResponse r = tw::serve_app_path(path, assets, downloads);

  if (r.status != 200 && r.status != 403 && r.status != 404) __builtin_trap();
  if (r.headers.empty() || r.headers.front().first != "Content-Type") __builtin_trap();
  if (r.status != 200) {
    if (!r.body.empty()) __builtin_trap();
    return 0;
  }
  if (r.body == kOutside) __builtin_trap();
  if (r.body == tw::kBootPage) return 0;
  if (r.headers.size() < 2 || r.headers[1] != std::pair<std::string, std::string>("Content-Length", std::to_string(r.body.size())))
    __builtin_trap();
  if (r.body == kPack) {
    std::string_view name = path;
    while (name.starts_with('/')) name.remove_prefix(1);
    if (name != "store/downloads/abc.sdpack") __builtin_trap();
  }
  return 0;
}
