#include <glib.h>

#include <string>

#include "main/navigation.h"

namespace tw {
namespace {

// A new GUri for the caller to release, or null.
GUri* parse(std::string_view text, GUriFlags flags) {
  std::string s(text);
  return g_uri_parse(s.c_str(), flags, nullptr);
}

// What a browser's address parser does before it reads an address: tabs and line breaks
// anywhere are removed, and controls and spaces at either end trimmed. Controls, spaces and
// DEL left inside are percent-encoded, so that none reaches the browser's command line raw
// (a browser encodes them the same way).
std::string as_browser_reads(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c <= 0x20 || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

bool is_app_origin(std::string_view text) {
  g_autoptr(GUri) uri = parse(text, G_URI_FLAGS_NONE);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  // WHATWG lower-cases the scheme; the host of a non-special scheme stays as written.
  return scheme && g_ascii_strcasecmp(scheme, "slatedeck") == 0 && host && g_strcmp0(host, "app") == 0 &&
         g_uri_get_port(uri) == -1;
}

bool is_app_navigation(std::string_view scheme, std::string_view host) {
  return scheme == "slatedeck" && host == "app";
}

std::optional<std::string> external_link_target(std::optional<std::string_view> text, std::string_view domain) {
  if (!text || text->empty()) return std::nullopt;
  std::string s(*text);
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return std::nullopt;
  if (g_utf8_strlen(s.data(), static_cast<gssize>(s.size())) > static_cast<glong>(kMaxExternalLinkChars))
    return std::nullopt;
  // Split user and password apart; the text stays encoded as it came.
  g_autoptr(GUri) uri =
      parse(as_browser_reads(s), static_cast<GUriFlags>(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED));
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  if (!host || !*host) return std::nullopt;
  g_autofree gchar* lower_host = g_ascii_strdown(host, -1);
  const char* scheme = g_uri_get_scheme(uri);
  if (!scheme || g_ascii_strcasecmp(scheme, "https") != 0) return std::nullopt;
  const char* user = g_uri_get_user(uri);
  if (user && *user) return std::nullopt;
  if (g_uri_get_password(uri)) return std::nullopt;
  // As a browser's parser does, an explicit default port counts as no port.
  int port = g_uri_get_port(uri);
  if (port != -1 && port != 443) return std::nullopt;
  std::string d(domain);
  for (auto& c : d) c = g_ascii_tolower(c);
  if (!(lower_host == d || lower_host == "www." + d)) return std::nullopt;

  // The normalised text form: lower-case scheme and host, no default port.
  g_autoptr(GUri) normal = g_uri_build_with_user(
      G_URI_FLAGS_ENCODED, "https", nullptr, nullptr, nullptr, lower_host, -1,
      *g_uri_get_path(uri) ? g_uri_get_path(uri) : "/", g_uri_get_query(uri),
      g_uri_get_fragment(uri));
  g_autofree gchar* out = g_uri_to_string(normal);
  return std::string(out);
}

bool external_open_too_soon(const std::optional<MonotonicInstant>& last, MonotonicInstant now) {
  if (!last) return false;
  int64_t secs = now.seconds - last->seconds;
  if (now.nanos < last->nanos) secs -= 1;  // borrow: elapsed time is truncated to whole seconds
  return secs < kExternalOpenPauseSeconds;
}

}  // namespace tw
