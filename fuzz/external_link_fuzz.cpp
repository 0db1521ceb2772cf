// The page may ask the host to open any text in the browser; only secure links to the
// maker's web domain may open. What the rules accept is read again here the way a browser
// reads an address (the WHATWG URL Standard's special-scheme rules, written out for the
// parts that decide where a link goes), and must lead to that domain: https, no user or
// password, no port, the host the domain or "www." and it. The text handed on holds no raw
// control or space, and is accepted again unchanged.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/navigation.h"

namespace {

constexpr std::string_view kDomain = "tockwheel.example.com";

struct Address {
  std::string scheme;    // lower case
  std::string userinfo;  // as written
  std::string host;      // percent-decoded, ASCII lower case
  std::string port;      // as written; empty when none
};

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where a browser would go: scheme, user information, host and port of a special-scheme
// address. None when it has no scheme.
std::optional<Address> browser_reading(std::string_view text) {
  // Leading and trailing C0 controls and spaces are stripped, tabs and line breaks removed.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string s;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  }
  const size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0 || !g_ascii_isalpha(s[0])) return std::nullopt;
  Address a;
  for (size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    a.scheme += g_ascii_tolower(c);
  }
  // A special scheme skips any run of slashes and backslashes before the authority.
  size_t i = colon + 1;
  while (i < s.size() && (s[i] == '/' || s[i] == '\\')) ++i;
  size_t end = i;
  while (end < s.size() && s[end] != '/' && s[end] != '\\' && s[end] != '?' && s[end] != '#') ++end;
  std::string_view authority(s.data() + i, end - i);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    a.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  size_t port_colon = authority.rfind(':');
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || port_colon < close) port_colon = std::string_view::npos;
  }
  if (port_colon != std::string_view::npos) {
    a.port = authority.substr(port_colon + 1);
    authority = authority.substr(0, port_colon);
  }
  for (size_t k = 0; k < authority.size(); ++k) {
    char c = authority[k];
    if (c == '%' && k + 2 < authority.size() && hex(authority[k + 1]) >= 0 && hex(authority[k + 2]) >= 0) {
      c = static_cast<char>(hex(authority[k + 1]) * 16 + hex(authority[k + 2]));
      k += 2;
    }
    a.host += g_ascii_tolower(c);
  }
  return a;
}

// A port written with leading zeros is the same number.
bool is_default_port(std::string_view port) {
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  return port == "443";
}

bool leads_to_the_domain(const Address& a, bool default_port_allowed) {
  const std::string domain(kDomain);
  return a.scheme == "https" && a.userinfo.empty() &&
         (a.port.empty() || (default_port_allowed && is_default_port(a.port))) &&
         (a.host == domain || a.host == "www." + domain);
}

size_t code_points(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto target = tw::external_link_target(text, kDomain);
  if (!target) return 0;

  // Only a non-empty UTF-8 text of at most 2048 characters.
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
      code_points(text) > tw::kMaxExternalLinkChars)
    __builtin_trap();
  // Both what the page sent and what the browser is given lead to the domain; the latter
  // with no port at all and nothing a browser would drop or read differently.
  const auto sent = browser_reading(text);
  if (!sent || !leads_to_the_domain(*sent, true)) __builtin_trap();
  const auto given = browser_reading(*target);
  if (!given || !leads_to_the_domain(*given, false) || !target->starts_with("https://")) __builtin_trap();
  for (unsigned char c : *target) {
    if (c <= 0x20 || c == 0x7F) __builtin_trap();
  }
  // The normal form is a fixed point (when encoding has not taken it past the length limit).
  if (code_points(*target) <= tw::kMaxExternalLinkChars && tw::external_link_target(*target, kDomain) != target)
    __builtin_trap();
  return 0;
}
