#include "core/json_check.h"

#include <glib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {
namespace {

// 1: a byte that can stand as it is inside a string (printable ASCII but '"' and '\').
constexpr std::array<uint8_t, 256> make_plain_table() {
  std::array<uint8_t, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = 1;
  t['"'] = 0;
  t['\\'] = 0;
  return t;
}
constexpr auto kPlain = make_plain_table();

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Checker {
 public:
  explicit Checker(std::string_view doc)
      : p_(reinterpret_cast<const unsigned char*>(doc.data())), end_(p_ + doc.size()) {}

  bool run(std::string_view key, std::string_view value) {
    skip_ws();
    if (p_ == end_ || *p_ != '{') return false;
    bool ok_so_far = true;
    std::size_t seen = 0;
    std::vector<char> stack;  // '{' or '['
    bool expect_key_value = false;

    // A value starts at p_; containers push and continue with their first element.
    for (;;) {
      skip_ws();
      if (p_ == end_) return false;
      const bool wanted = expect_key_value;
      expect_key_value = false;
      const unsigned char c = *p_;
      if (c == '{' || c == '[') {
        if (wanted) ok_so_far = false;
        ++p_;
        stack.push_back(static_cast<char>(c));
        skip_ws();
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          stack.pop_back();
        } else if (c == '{') {
          if (!member_key(stack.size() == 1, key, expect_key_value, seen)) return false;
          continue;
        } else {
          continue;
        }
      } else if (c == '"') {
        std::string decoded;
        if (!string(wanted ? &decoded : nullptr)) return false;
        if (wanted && decoded != value) ok_so_far = false;
      } else {
        if (wanted) ok_so_far = false;
        if (!scalar()) return false;
      }

      // After a value: close containers until one continues, or the document ends.
      for (;;) {
        skip_ws();
        if (stack.empty()) return p_ == end_ && ok_so_far && seen > 0;
        if (p_ == end_) return false;
        const char top = stack.back();
        if (*p_ == ',') {
          ++p_;
          if (top == '{') {
            skip_ws();
            if (!member_key(stack.size() == 1, key, expect_key_value, seen)) return false;
          }
          break;
        }
        if (*p_ != (top == '{' ? '}' : ']')) return false;
        ++p_;
        stack.pop_back();
      }
    }
  }

 private:
  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // A member name, then ':'; notes whether it is the wanted member of the top object.
  bool member_key(bool top, std::string_view key, bool& is_key, std::size_t& seen) {
    if (p_ == end_ || *p_ != '"') return false;
    std::string name;
    if (!string(top ? &name : nullptr)) return false;
    if (top && name == key) {
      is_key = true;
      ++seen;
    }
    skip_ws();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  // A string at p_ (on its opening quote); its value goes to out when asked for.
  bool string(std::string* out) {
    ++p_;
    for (;;) {
      const unsigned char* run = p_;
      while (p_ < end_ && kPlain[*p_]) ++p_;
      if (out) out->append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c >= 0x80) {
        const unsigned char* start = p_;
        if (!utf8_sequence()) return false;
        if (out) out->append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
      } else {
        return false;  // a control character
      }
    }
  }

  bool escape(std::string* out) {
    ++p_;
    if (p_ == end_) return false;
    const unsigned char c = *p_++;
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low = 0;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) append_utf8(*out, cp);
        return true;
      }
      default:
        return false;
    }
    if (out) *out += plain;
    return true;
  }

  bool hex4(uint32_t& v) {
    if (end_ - p_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(*p_++);
      if (h < 0) return false;
      v = (v << 4) | static_cast<uint32_t>(h);
    }
    return true;
  }

  // One well-formed UTF-8 sequence of two to four bytes (no overlong forms, no
  // surrogates, nothing above U+10FFFF).
  bool utf8_sequence() {
    const unsigned char c = *p_;
    int n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ < n + 1) return false;
    if (p_[1] < lo || p_[1] > hi) return false;
    for (int i = 2; i <= n; ++i) {
      if (p_[i] < 0x80 || p_[i] > 0xBF) return false;
    }
    p_ += n + 1;
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool digits() {
    const unsigned char* start = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  bool scalar() {
    switch (*p_) {
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: break;
    }
    const unsigned char* start = p_;
    if (!number()) return false;
    // Like the JSON reader that rewrites pictures, refuse a number too large for a double
    // (1e400): the two must agree on what a document is.
    const std::string token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
    return !std::isinf(g_ascii_strtod(token.c_str(), nullptr));
  }

  bool number() {
    if (*p_ == '-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

bool json_object_member_is(std::string_view doc, std::string_view key, std::string_view value) {
  return Checker(doc).run(key, value);
}

}  // namespace tw
