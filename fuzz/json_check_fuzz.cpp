// The identity check reads whole store packs without building them. Its answer must be the
// one the full JSON parser (which later rewrites the pack) gives: the document is one
// object whose members of the given name are all strings equal to the given value, and
// numbers too large for a double are refused by both. The first byte picks name and value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_check.h"

namespace {

using json = nlohmann::json;

struct Wanted {
  std::string_view key;
  std::string_view value;
};
// Plain text, an empty value, non-ASCII text (which a document may also write as
// escapes and surrogate pairs) and characters that must be escaped.
constexpr Wanted kWanted[] = {
    {"id", "abc"},
    {"id", ""},
    {"\xc3\xa9", "\xf0\x9f\x98\x80"},
    {"type", "a\"\\/\n"},
};

// Follows the top level of the document as a full parser reads it.
class TopLevel : public nlohmann::json_sax<json> {
 public:
  explicit TopLevel(const Wanted& wanted) : wanted_(wanted) {}
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& s) override {
    if (depth_ == 1 && awaiting_) {
      awaiting_ = false;
      if (s == wanted_.value) found_ = true;
      else mismatch_ = true;
    }
    return true;
  }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object_ = true;
    opened();
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1 && k == wanted_.key) awaiting_ = true;
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return opened(), true; }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool answer() const { return object_ && found_ && !mismatch_; }

 private:
  bool scalar() {
    if (depth_ == 1 && awaiting_) awaiting_ = false, mismatch_ = true;
    return true;
  }
  void opened() {
    if (depth_ == 1 && awaiting_) awaiting_ = false, mismatch_ = true;
    ++depth_;
  }

  const Wanted& wanted_;
  std::size_t depth_ = 0;
  bool object_ = false, awaiting_ = false, found_ = false, mismatch_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Wanted& wanted = kWanted[data[0] % std::size(kWanted)];
  const std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool fast = tw::json_object_member_is(doc, wanted.key, wanted.value);

  // The full parser stops at a NUL byte as if the text ended there; JSON has no room for
  // one outside a string, nor inside one unescaped.
  if (doc.find('\0') != std::string_view::npos) {
    if (fast) __builtin_trap();
    return 0;
  }
  TopLevel reference(wanted);
  const bool parsed = json::sax_parse(doc, &reference, json::input_format_t::json, /*strict=*/true);
  if (fast != (parsed && reference.answer())) __builtin_trap();
  return 0;
}
