#include <glib.h>

#include "core/data_dir.h"
#include "core/store_download.h"
#include "core/theme_id.h"
#include "main/scheme.h"

namespace tw {
namespace {

constexpr std::string_view kDownloadsPrefix = "store/downloads/";
constexpr std::string_view kPackSuffix = ".sdpack";

SchemeResponse forbidden_response() { return {403, {{"Content-Type", "text/plain"}}, {}}; }

SchemeResponse file_response(std::string_view requested_name, std::string body) {
  std::string_view ext = requested_name;
  if (size_t dot = requested_name.rfind('.'); dot != std::string_view::npos) ext = requested_name.substr(dot + 1);
  std::string lower(ext);
  for (auto& c : lower) c = g_ascii_tolower(c);
  SchemeResponse r;
  r.status = 200;
  r.headers.emplace_back("Content-Type", std::string(content_type_for(lower)));
  r.headers.emplace_back("Content-Length", std::to_string(body.size()));
  if (requested_name.ends_with(kPackSuffix)) r.headers.emplace_back("Cache-Control", "no-store");
  r.body = std::move(body);
  return r;
}

}  // namespace

std::string_view content_type_for(std::string_view ext) {
  if (ext == "js") return "text/javascript";
  if (ext == "htm" || ext == "html") return "text/html; charset=utf-8";
  if (ext == "css") return "text/css";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "webp") return "image/webp";
  if (ext == "woff2") return "font/woff2";
  if (ext == "sdpack") return "application/json";
  return "application/octet-stream";
}

SchemeResponse not_found_response() { return {404, {{"Content-Type", "text/plain"}}, {}}; }

std::optional<std::string> resolve_asset(std::string_view name, const AssetLookup& assets) {
  std::string base = "/" + std::string(name);
  for (const std::string& key : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (auto bytes = assets(key)) return bytes;
  }
  return std::nullopt;
}

SchemeResponse serve_app_path(std::string_view path, const AssetLookup& assets, const std::string& downloads_dir) {
  if (path.empty()) path = "/";
  if (path == "/__boot") return {200, {{"Content-Type", "text/html; charset=utf-8"}}, std::string(kBootPage)};

  std::string_view name = path;
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (name.empty()) name = "slatedeck.html";

  if (name.starts_with(kDownloadsPrefix)) {
    if (name.size() >= kDownloadsPrefix.size() + kPackSuffix.size() && name.ends_with(kPackSuffix)) {
      std::string_view id = name.substr(kDownloadsPrefix.size(), name.size() - kDownloadsPrefix.size() - kPackSuffix.size());
      if (is_theme_id(id)) {
        g_autofree gchar* file = g_build_filename(downloads_dir.c_str(), (std::string(id) + ".sdpack").c_str(), nullptr);
        // A saved pack is never larger than the download saves; anything else under that
        // name (a larger file, a FIFO, a device) is not a pack of ours.
        auto bytes = read_data_file(file, kMaxSavedPack);
        if (!bytes) return not_found_response();
        return file_response(std::string(id) + ".sdpack", std::move(*bytes));
      }
    }
    return forbidden_response();
  }

  // Every piece must be a plain name: no empty piece and nothing hidden or "..".
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    std::string_view piece = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece.empty() || piece.front() == '.') return forbidden_response();
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (name.find('\\') != std::string_view::npos || name.find('%') != std::string_view::npos)
    return forbidden_response();

  auto bytes = resolve_asset(name, assets);
  if (!bytes) return not_found_response();
  return file_response(name, std::move(*bytes));
}

}  // namespace tw
