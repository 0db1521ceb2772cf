#include <gtest/gtest.h>

#include "main/page_call.h"
#include "main/page_message.h"

namespace tw {
namespace {

struct MessageCase {
  const char* name;
  std::string text;
  std::optional<PageAction> want;
};

// Test names carry the case name; the value itself is too long to print.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class DecodePageMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DecodePageMessage, DecodesOrDrops) { EXPECT_EQ(decode_page_message(GetParam().text), GetParam().want); }

// A message of exactly `chars` code points of the given type (with `fields` after it, each
// with its leading comma), padded inside a string field.
std::string padded(const std::string& type, size_t chars, const std::string& pad_char = "x",
                   const std::string& fields = "") {
  std::string head = R"({"type":")" + type + "\"" + fields + R"(,"pad":")";
  std::string tail = R"("})";
  std::string text = head;
  for (size_t i = head.size() + tail.size(); i < chars; ++i) text += pad_char;
  return text + tail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodePageMessage,
    ::testing::Values(
        MessageCase{"install", R"({"type":"install-theme","id":"abc"})", InstallTheme{"abc"}},
        MessageCase{"install_any_text", R"({"type":"install-theme","id":"../x"})", InstallTheme{"../x"}},
        MessageCase{"install_no_id", R"({"type":"install-theme"})", std::nullopt},
        MessageCase{"install_id_number", R"({"type":"install-theme","id":5})", std::nullopt},
        MessageCase{"open_url", R"({"type":"open-url","url":"https://x"})", OpenUrl{"https://x"}},
        MessageCase{"open_url_missing", R"({"type":"open-url"})", OpenUrl{std::nullopt}},
        MessageCase{"open_url_number", R"({"type":"open-url","url":5})", OpenUrl{std::nullopt}},
        MessageCase{"window_full", R"({"type":"window-mode","mode":"full"})", WindowMode{"full"}},
        MessageCase{"window_other_text", R"({"type":"window-mode","mode":"fullscreen"})", WindowMode{"fullscreen"}},
        MessageCase{"window_no_mode", R"({"type":"window-mode"})", std::nullopt},
        MessageCase{"drag", R"({"type":"drag","extra":1})", Drag{}},
        MessageCase{"awake_true", R"({"type":"awake","on":true})", Awake{true}},
        MessageCase{"awake_false", R"({"type":"awake","on":false})", Awake{false}},
        MessageCase{"awake_number", R"({"type":"awake","on":1})", std::nullopt},
        MessageCase{"awake_missing", R"({"type":"awake"})", std::nullopt},
        MessageCase{"escape_used", R"({"type":"escape","used":true})", EscapeAnswer{true}},
        MessageCase{"escape_unused", R"({"type":"escape","used":false})", EscapeAnswer{false}},
        MessageCase{"escape_number", R"({"type":"escape","used":0})", std::nullopt},
        MessageCase{"escape_missing", R"({"type":"escape"})", std::nullopt},
        MessageCase{"painted_max", R"({"type":"painted","n":4294967295})", Painted{4294967295u}},
        MessageCase{"painted_zero", R"({"type":"painted","n":0})", Painted{0}},
        MessageCase{"painted_too_big", R"({"type":"painted","n":4294967296})", std::nullopt},
        MessageCase{"painted_negative", R"({"type":"painted","n":-1})", std::nullopt},
        MessageCase{"painted_fraction", R"({"type":"painted","n":1.5})", std::nullopt},
        MessageCase{"painted_point_zero", R"({"type":"painted","n":3.0})", std::nullopt},
        MessageCase{"painted_exponent", R"({"type":"painted","n":1e2})", std::nullopt},
        MessageCase{"painted_string", R"({"type":"painted","n":"3"})", std::nullopt},
        MessageCase{"pack_received", R"({"type":"pack-received","n":7})", PackReceived{7}},
        MessageCase{"pack_received_max", R"({"type":"pack-received","n":4294967295})", PackReceived{4294967295u}},
        MessageCase{"pack_received_too_big", R"({"type":"pack-received","n":4294967296})", std::nullopt},
        MessageCase{"pack_received_negative", R"({"type":"pack-received","n":-1})", std::nullopt},
        MessageCase{"pack_received_point_zero", R"({"type":"pack-received","n":7.0})", std::nullopt},
        MessageCase{"pack_received_string", R"({"type":"pack-received","n":"7"})", std::nullopt},
        MessageCase{"pack_received_missing", R"({"type":"pack-received"})", std::nullopt},
        MessageCase{"pack_received_4096", padded("pack-received", 4096, "x", R"(,"n":7)"), PackReceived{7}},
        MessageCase{"pack_received_over_4096", padded("pack-received", 4097, "x", R"(,"n":7)"), std::nullopt},
        MessageCase{"notify_schedule", R"({"type":"notify-schedule"})", Ignore{}},
        MessageCase{"notify_clear", R"({"type":"notify-clear"})", Ignore{}},
        MessageCase{"notify_request", R"({"type":"notify-request"})", Ignore{}},
        MessageCase{"notify_settings", R"({"type":"notify-settings"})", Ignore{}},
        MessageCase{"unknown_type", R"({"type":"caption"})", std::nullopt},
        MessageCase{"type_case_matters", R"({"type":"Drag"})", std::nullopt},
        MessageCase{"type_not_string", R"({"type":1})", std::nullopt},
        MessageCase{"no_type", R"({"id":"a"})", std::nullopt},
        MessageCase{"array", R"([{"type":"drag"}])", std::nullopt},
        MessageCase{"number", "5", std::nullopt},
        MessageCase{"json_in_json", R"("{\"type\":\"drag\"}")", std::nullopt},
        MessageCase{"not_json", "{type:drag}", std::nullopt},
        MessageCase{"exactly_4096", padded("drag", 4096), Drag{}},
        MessageCase{"over_4096", padded("drag", 4097), std::nullopt},
        MessageCase{"over_4096_schedule", padded("notify-schedule", 4097), Ignore{}},
        MessageCase{"exactly_131072_schedule", padded("notify-schedule", 131072), Ignore{}},
        MessageCase{"over_131072_schedule", padded("notify-schedule", 131073), std::nullopt},
        // 131,072 two-byte characters pass although they take twice the bytes.
        MessageCase{"code_points_not_bytes", padded("notify-schedule", 131072, "\xc3\xa9"), Ignore{}},
        MessageCase{"short_in_code_points", padded("drag", 4096, "\xc3\xa9"), Drag{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageCall, EscapesArgumentsAsJsonStrings) {
  EXPECT_EQ(page_call_text("window.tockWheelThemeDownloadReady",
                           {"abc", "slatedeck://app/store/downloads/abc.sdpack"}),
            "window.tockWheelThemeDownloadReady && "
            "window.tockWheelThemeDownloadReady(\"abc\",\"slatedeck://app/store/downloads/abc.sdpack\")");
  EXPECT_EQ(page_call_text("window.f", {}), "window.f && window.f()");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"l1\nl2\r\t\b\f", R"("l1\nl2\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\xc3\xa9 \xe2\x80\xa8 / <", "\"\xc3\xa9 \xe2\x80\xa8 / <\""},
      // A byte outside a valid UTF-8 sequence becomes U+FFFD: a JSON string holds characters.
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
      {std::string("\xe9\0\xc3", 3), "\"\xef\xbf\xbd\\u0000\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string_literal(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tw
