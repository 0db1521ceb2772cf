#include "core/deep_link.h"

#include <glib.h>

namespace tw {
namespace {

constexpr std::string_view kScheme = "tockwheel";

// Lower-casing never turns one character into none, so an authority that lower-cases to
// "theme" or "link" has at most five characters of at most four bytes each. Anything longer
// is refused before it is lower-cased, which keeps the work per argument small.
constexpr size_t kMaxAuthorityBytes = 5 * 4;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes the byte XX; any other '%' stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Full Unicode lower-casing; the authority may hold any text, and only an exact
// "theme" or "link" after lower-casing is accepted.
std::string unicode_lower(std::string_view s) {
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
    // Not UTF-8 text, so it cannot equal either authority; ASCII-lower what is there.
    std::string out(s);
    for (auto& c : out) c = g_ascii_tolower(c);
    return out;
  }
  g_autofree gchar* lower = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  return lower;
}

}  // namespace

bool is_link_token(std::string_view text) {
  if (text.size() < 32 || text.size() > 128) return false;
  for (char c : text) {
    bool ok = is_lower(c) || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_pack_id(std::string_view text) {
  if (text.empty() || text.size() > 32 || !is_lower(text[0])) return false;
  for (char c : text.substr(1)) {
    if (!(is_lower(c) || is_digit(c) || c == '-')) return false;
  }
  return true;
}

std::vector<std::string_view> query_k_values(std::string_view query, size_t most) {
  std::vector<std::string_view> values;
  size_t start = 0;
  while (values.size() < most) {
    size_t amp = query.find('&', start);
    std::string_view part = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (part.substr(0, 2) == "k=") values.push_back(part.substr(2));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return values;
}

std::optional<DeepLink> parse_one_deep_link(std::string_view s) {
  // Scheme: the first ':' must follow exactly "tockwheel" (any letter case).
  size_t colon = s.find(':');
  if (colon != kScheme.size()) return std::nullopt;
  if (g_ascii_strncasecmp(s.data(), kScheme.data(), kScheme.size()) != 0) return std::nullopt;
  std::string_view rest = s.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);

  size_t auth_end = rest.find_first_of("/?#");
  std::string_view raw_authority = rest.substr(0, auth_end);
  if (raw_authority.size() > kMaxAuthorityBytes) return std::nullopt;
  std::string authority = unicode_lower(raw_authority);
  rest = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);

  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view path = rest;
  std::optional<std::string_view> query;
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    path = rest.substr(0, q);
    query = rest.substr(q + 1);
  }

  if (authority == "theme") {
    std::string decoded = percent_decode(path);
    if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) return std::nullopt;
    std::string_view id = decoded;
    while (!id.empty() && id.front() == '/') id.remove_prefix(1);
    while (!id.empty() && id.back() == '/') id.remove_suffix(1);
    if (!is_pack_id(id)) return std::nullopt;
    return DeepLink{DeepLink::Kind::Theme, std::string(id)};
  }
  if (authority == "link") {
    if (!(path.empty() || path == "/")) return std::nullopt;
    if (!query) return std::nullopt;
    // Two values are enough to tell a single "k" from several.
    auto values = query_k_values(*query, 2);
    if (values.size() != 1 || !is_link_token(values[0])) return std::nullopt;
    return DeepLink{DeepLink::Kind::Link, std::string(values[0])};
  }
  return std::nullopt;
}

LastLinks last_links(const std::vector<std::string>& strings) {
  LastLinks last;
  for (const std::string& s : strings) {
    auto link = parse_one_deep_link(s);
    if (!link) continue;
    if (link->kind == DeepLink::Kind::Theme) last.theme = std::move(link->value);
    else last.link = std::move(link->value);
  }
  return last;
}

}  // namespace tw
