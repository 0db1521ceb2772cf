// Page messages are text from the web view, which runs whatever the page was made to run.
// A message gives an action only when it is a JSON object with a string "type" within the
// size limits, and then exactly the action of its type carrying the message's own fields;
// the messages that need no field always give their action.
//
// The model below knows each type of the decoder's own list (kPageMessageTypes); a type
// added there and not here stops the build, so a correct answer of a new type can never
// be taken for a fault.
#include <algorithm>
#include <array>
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

json field(const json& msg, const char* name) { return msg.contains(name) ? msg[name] : json(); }

// What one type asks for: whether a message of that type with these fields must give an
// action, and whether the action given is the type's own with the message's values.
struct TypeModel {
  std::string_view type;
  bool (*wants)(const json& msg);
  bool (*matches)(const tw::PageAction& action, const json& msg);
};

bool always(const json&) { return true; }

bool is_ignore(const tw::PageAction& action, const json&) { return std::holds_alternative<tw::Ignore>(action); }

// "n" is a JSON integer from 0 to 4294967295.
bool is_u32_n(const json& m) {
  const json n = field(m, "n");
  return n.is_number_unsigned() ? n.get<uint64_t>() <= UINT32_MAX : n.is_number_integer() && n.get<int64_t>() >= 0;
}

constexpr std::array<TypeModel, 12> kModel = {{
    {"install-theme", [](const json& m) { return field(m, "id").is_string(); },
     [](const tw::PageAction& action, const json& m) {
       auto* a = std::get_if<tw::InstallTheme>(&action);
       return a && field(m, "id") == a->id;
     }},
    {"open-url", always,
     [](const tw::PageAction& action, const json& m) {
       auto* a = std::get_if<tw::OpenUrl>(&action);
       const json url = field(m, "url");
       return a && (a->url ? url == *a->url : !url.is_string());
     }},
    {"window-mode", [](const json& m) { return field(m, "mode").is_string(); },
     [](const tw::PageAction& action, const json& m) {
       auto* a = std::get_if<tw::WindowMode>(&action);
       return a && field(m, "mode") == a->mode;
     }},
    {"drag", always, [](const tw::PageAction& action, const json&) { return std::holds_alternative<tw::Drag>(action); }},
    {"awake", [](const json& m) { return field(m, "on").is_boolean(); },
     [](const tw::PageAction& action, const json& m) {
       auto* a = std::get_if<tw::Awake>(&action);
       return a && field(m, "on").is_boolean() && field(m, "on") == a->on;
     }},
    {"escape", [](const json& m) { return field(m, "used").is_boolean(); },
     [](const tw::PageAction& action, const json& m) {
       auto* a = std::get_if<tw::EscapeAnswer>(&action);
       return a && field(m, "used").is_boolean() && field(m, "used") == a->used;
     }},
    {"painted", is_u32_n,
     [](const tw::PageAction& action, const json& m) {
       auto* a = std::get_if<tw::Painted>(&action);
       return a && is_u32_n(m) && field(m, "n") == a->n;
     }},
    {"pack-received", is_u32_n,
     [](const tw::PageAction& action, const json& m) {
       auto* a = std::get_if<tw::PackReceived>(&action);
       return a && is_u32_n(m) && field(m, "n") == a->n;
     }},
    {"notify-schedule", always, is_ignore},
    {"notify-clear", always, is_ignore},
    {"notify-request", always, is_ignore},
    {"notify-settings", always, is_ignore},
}};

constexpr bool model_covers_the_decoder() {
  for (std::string_view type : tw::kPageMessageTypes) {
    if (std::ranges::count(kModel, type, &TypeModel::type) != 1) return false;
  }
  return kModel.size() == tw::kPageMessageTypes.size();
}
static_assert(model_covers_the_decoder(), "the fuzz model must know every message type of the decoder, once");

const TypeModel* model_of(std::string_view type) {
  auto it = std::ranges::find(kModel, type, &TypeModel::type);
  return it == kModel.end() ? nullptr : &*it;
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
  const TypeModel* model = model_of(type);
  if (!model) {
    if (action) __builtin_trap();  // a type outside the list is dropped
    return 0;
  }
  if (action && !model->matches(*action, msg)) __builtin_trap();
  if (!action && model->wants(msg)) __builtin_trap();
  return 0;
}
