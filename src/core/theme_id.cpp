#include "core/theme_id.h"

namespace tw {
namespace {

constexpr std::size_t kMaxThemeIdLength = 64;

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_theme_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxThemeIdLength) return false;
  if (!is_lower_or_digit(text[0])) return false;
  for (char c : text.substr(1)) {
    if (!is_lower_or_digit(c) && c != '-') return false;
  }
  return true;
}

std::string saved_theme_url(std::string_view id) {
  std::string url = "slatedeck";
  url += "://";
  url += "app";
  url += "/store/downloads/";
  url += id;
  url += ".sdpack";
  return url;
}

}  // namespace tw
