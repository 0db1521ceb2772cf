// Deep links arrive as command-line arguments and from any program on the session bus.
// Any text must give either nothing or a link whose value has the form its kind allows,
// and a link rebuilt from that value in its plainest form must parse to the same link.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/deep_link.h"

namespace {

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The two value forms, written out here on their own rather than taken from the parser.
bool theme_id_form(const std::string& v) {
  if (v.empty() || v.size() > 32 || !lower(v[0])) return false;
  for (char c : v) {
    if (!lower(c) && !digit(c) && c != '-') return false;
  }
  return true;
}
bool token_form(const std::string& v) {
  if (v.size() < 32 || v.size() > 128) return false;
  for (char c : v) {
    if (!lower(c) && !(c >= 'A' && c <= 'Z') && !digit(c) && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto link = tw::parse_one_deep_link(text);
  if (link) {
    const bool theme = link->kind == tw::DeepLink::Kind::Theme;
    if (theme ? !theme_id_form(link->value) : !token_form(link->value)) __builtin_trap();
    const std::string plain = (theme ? "tockwheel://theme/" : "tockwheel://link?k=") + link->value;
    if (tw::parse_one_deep_link(plain) != link) __builtin_trap();
  }

  // The same text as a list of arguments, one a line: what is kept is the last theme and the
  // last token among them, each exactly what the single-string parser makes of its line.
  std::vector<std::string> args;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    args.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  tw::LastLinks expected;
  for (const auto& arg : args) {
    if (auto one = tw::parse_one_deep_link(arg)) {
      (one->kind == tw::DeepLink::Kind::Theme ? expected.theme : expected.link) = one->value;
    }
  }
  if (tw::last_links(args) != expected) __builtin_trap();
  return 0;
}
