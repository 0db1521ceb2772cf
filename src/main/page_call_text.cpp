#include <glib.h>

#include "core/json_text.h"
#include "main/page_call.h"

namespace tw {
namespace {

// The web view reads a script as UTF-8, and a JSON string holds characters only: a byte
// that stands in no valid sequence would leave it to the web view what to make of the
// whole call (at worst nothing). Each such byte becomes U+FFFD; NUL is a character like any
// other here (the literal escapes it).
std::string with_valid_utf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const gchar* end = nullptr;
    g_utf8_validate_len(text.data(), text.size(), &end);
    const auto good = static_cast<size_t>(end - text.data());
    out.append(text.substr(0, good));
    text.remove_prefix(good);
    if (text.empty()) break;
    out += text.front() == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD");
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    append_json_string(out, text);
  } else {
    append_json_string(out, with_valid_utf8(text));
  }
  return out;
}

std::string page_call_text(std::string_view function_path, const std::vector<std::string>& args) {
  std::string text(function_path);
  text += " && ";
  text += function_path;
  text += "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ",";
    text += json_string_literal(args[i]);
  }
  text += ")";
  return text;
}

}  // namespace tw
