#include "main/page_message.h"

#include <glib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tw {
namespace {

using json = nlohmann::json;

std::optional<PageAction> make_install_theme_action(const json& msg) {
  auto it = msg.find("id");
  if (it == msg.end() || !it->is_string()) return std::nullopt;
  return InstallTheme{it->get<std::string>()};
}

std::optional<std::string> page_action_url(const json& msg) {
  auto it = msg.find("url");
  if (it == msg.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<PageAction> make_window_mode_action(const json& msg) {
  auto it = msg.find("mode");
  if (it == msg.end() || !it->is_string()) return std::nullopt;
  return WindowMode{it->get<std::string>()};
}

// A number the host gave out (a switch, a drop): only a plain JSON integer from 0 to
// 4294967295. 3.0 and 1e0 parse as floating-point numbers and are refused.
std::optional<uint32_t> u32_member(const json& msg, const char* name) {
  auto it = msg.find(name);
  if (it == msg.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const uint64_t n = it->get<uint64_t>();
    if (n > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(n);
  }
  if (!it->is_number_integer()) return std::nullopt;
  const int64_t n = it->get<int64_t>();
  if (n < 0 || n > static_cast<int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<uint32_t>(n);
}

}  // namespace

std::optional<PageAction> decode_page_message(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  // Sizes are counted in code points, so non-ASCII text is not penalised for its bytes.
  auto chars = static_cast<size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
  if (chars > kMaxMessageChars) return std::nullopt;

  json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (msg.is_discarded() || !msg.is_object()) return std::nullopt;
  auto type_it = msg.find("type");
  if (type_it == msg.end() || !type_it->is_string()) return std::nullopt;
  const std::string& type = type_it->get_ref<const std::string&>();
  if (std::ranges::find(kPageMessageTypes, type) == kPageMessageTypes.end()) return std::nullopt;

  if (chars > kMaxShortMessageChars) {
    if (type == "notify-schedule") return Ignore{};
    return std::nullopt;
  }

  if (type == "install-theme") return make_install_theme_action(msg);
  if (type == "open-url") return OpenUrl{page_action_url(msg)};
  if (type == "window-mode") return make_window_mode_action(msg);
  if (type == "drag") return Drag{};
  if (type == "awake") {
    auto it = msg.find("on");
    if (it == msg.end() || !it->is_boolean()) return std::nullopt;
    return Awake{it->get<bool>()};
  }
  if (type == "escape") {
    auto it = msg.find("used");
    if (it == msg.end() || !it->is_boolean()) return std::nullopt;
    return EscapeAnswer{it->get<bool>()};
  }
  if (type == "painted") {
    const auto n = u32_member(msg, "n");
    if (!n) return std::nullopt;
    return Painted{*n};
  }
  if (type == "pack-received") {
    const auto n = u32_member(msg, "n");
    if (!n) return std::nullopt;
    return PackReceived{*n};
  }
  if (type == "notify-schedule" || type == "notify-clear" || type == "notify-request" || type == "notify-settings")
    return Ignore{};
  return std::nullopt;
}

}  // namespace tw
