// The host hands texts to the page (ids the page sent, failure messages, addresses) inside
// scripts it evaluates there. Whatever the texts, the call text is the named function
// guarded by itself with exactly the given arguments: the argument list, read by a strict
// JSON reader as the inside of an array, gives back each text (a byte outside valid UTF-8
// as U+FFFD), and holds no raw line break, which would end a JavaScript string literal.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/page_call.h"

namespace {

constexpr const char* kFunctions[] = {"window.tockWheelThemeDownloadReady", "window.tockWheelThemeDownloadFailed",
                                      "window.tockWheelOpenStoreTheme", "window.tockWheelLink"};

// What the page must receive for a text: the text, each byte outside a valid UTF-8 sequence
// read as U+FFFD (written out here by the sequence rules, not by the host's own helper).
std::string as_characters(const std::string& text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned b = s[i + k];
      ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    }
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string function = kFunctions[in.ConsumeIntegralInRange<size_t>(0, std::size(kFunctions) - 1)];
  std::vector<std::string> args(in.ConsumeIntegralInRange<size_t>(0, 3));
  for (size_t i = 0; i < args.size(); ++i) {
    args[i] = i + 1 < args.size() ? in.ConsumeRandomLengthString(256) : in.ConsumeRemainingBytesAsString();
  }

  const std::string text = tw::page_call_text(function, args);
  const std::string head = function + " && " + function + "(";
  if (!text.starts_with(head) || !text.ends_with(")")) __builtin_trap();
  const std::string list = text.substr(head.size(), text.size() - head.size() - 1);
  if (list.find('\n') != std::string::npos || list.find('\r') != std::string::npos) __builtin_trap();

  const nlohmann::json read = nlohmann::json::parse("[" + list + "]", nullptr, /*allow_exceptions=*/false);
  if (read.is_discarded() || !read.is_array() || read.size() != args.size()) __builtin_trap();
  for (size_t i = 0; i < args.size(); ++i) {
    if (!read[i].is_string() || read[i].get<std::string>() != as_characters(args[i])) __builtin_trap();
    // Each argument alone is one literal of the same text.
    const nlohmann::json one = nlohmann::json::parse(tw::json_string_literal(args[i]), nullptr, false);
    if (one.is_discarded() || one != read[i]) __builtin_trap();
  }
  return 0;
}
