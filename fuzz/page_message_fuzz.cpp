// Page messages are text from the web view, which runs whatever the page was made to run.
// A message gives an action only when it is a JSON object with a string "type" within the
// size limits, and then exactly the action of its type carrying the message's own fields;
// the messages that need no field always give their action.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/page_message.h"

namespace {

using json = nlohmann::json;

// Code points of UTF-8 text: every byte that does not continue a sequence.
size_t code_points(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool is_notify(const std::string& type) {
  return type == "notify-schedule" || type == "notify-clear" || type == "notify-request" ||
         type == "notify-settings";
}

// Whether the action is the one the type asks for, with the message's own field values.
bool matches(const tw::PageAction& action, const std::string& type, const json& msg) {
  if (type == "install-theme") {
    auto* a = std::get_if<tw::InstallTheme>(&action);
    return a && msg.contains("id") && msg["id"] == a->id;
  }
  if (type == "open-url") {
    auto* a = std::get_if<tw::OpenUrl>(&action);
    return a && (a->url ? msg.contains("url") && msg["url"] == *a->url : !(msg.contains("url") && msg["url"].is_string()));
  }
  if (type == "window-mode") {
    auto* a = std::get_if<tw::WindowMode>(&action);
    return a && msg.contains("mode") && msg["mode"] == a->mode;
  }
  if (type == "drag") return std::holds_alternative<tw::Drag>(action);
  if (type == "awake") {
    auto* a = std::get_if<tw::Awake>(&action);
    return a && msg.contains("on") && msg["on"].is_boolean() && msg["on"] == a->on;
  }
  if (type == "painted") {
    auto* a = std::get_if<tw::Painted>(&action);
    return a && msg.contains("n") && (msg["n"].is_number_unsigned() || msg["n"].is_number_integer()) &&
           msg["n"] == a->n;
  }
  return is_notify(type) && std::holds_alternative<tw::Ignore>(action);
}

// Whether a message of this type with these fields must give an action.
bool wants_action(const std::string& type, const json& msg) {
  auto field = [&](const char* name) { return msg.contains(name) ? msg[name] : json(); };
  if (type == "install-theme") return field("id").is_string();
  if (type == "window-mode") return field("mode").is_string();
  if (type == "awake") return field("on").is_boolean();
  if (type == "painted") {
    const json n = field("n");
    return n.is_number_unsigned() ? n.get<uint64_t>() <= UINT32_MAX : n.is_number_integer() && n.get<int64_t>() >= 0;
  }
  return type == "open-url" || type == "drag" || is_notify(type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto action = tw::decode_page_message(text);

  // The full parser stops at a NUL byte as if the text ended there; JSON has no room for
  // one outside a string, nor inside one unescaped.
  if (text.find('\0') != std::string_view::npos) {
    if (action) __builtin_trap();
    return 0;
  }
  // The full parser also checks the UTF-8 of the text, so what it accepts can be counted.
  const json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
  const bool is_message = !msg.is_discarded() && msg.is_object() && msg.contains("type") && msg["type"].is_string();
  if (!is_message) {
    if (action) __builtin_trap();
    return 0;
  }
  const std::string type = msg["type"];
  const size_t chars = code_points(text);
  if (chars > tw::kMaxMessageChars || (chars > tw::kMaxShortMessageChars && type != "notify-schedule")) {
    if (action) __builtin_trap();
    return 0;
  }
  if (action && !matches(*action, type, msg)) __builtin_trap();
  if (!action && wants_action(type, msg)) __builtin_trap();
  return 0;
}
