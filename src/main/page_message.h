// The page's requests over the "flip" channel, decoded into what the host does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tw {

struct InstallTheme { std::string id; bool operator==(const InstallTheme&) const = default; };
struct OpenUrl { std::optional<std::string> url; bool operator==(const OpenUrl&) const = default; };
struct WindowMode { std::string mode; bool operator==(const WindowMode&) const = default; };
struct Drag { bool operator==(const Drag&) const = default; };
struct Awake { bool on; bool operator==(const Awake&) const = default; };
struct Painted { uint32_t n; bool operator==(const Painted&) const = default; };
// The page's answer to an Escape press: whether something on the page used it.
struct EscapeAnswer { bool used; bool operator==(const EscapeAnswer&) const = default; };
// The page's word that it has dealt with the dropped pack the host numbered n: stored it, or
// shown why it was refused. Until then the host keeps the drop for a page that reloads.
struct PackReceived { uint32_t n; bool operator==(const PackReceived&) const = default; };
struct Ignore { bool operator==(const Ignore&) const = default; };

using PageAction =
    std::variant<InstallTheme, OpenUrl, WindowMode, Drag, Awake, Painted, EscapeAnswer, PackReceived, Ignore>;

// Every "type" the decoder acts on or ignores knowingly; a message of any other type is
// dropped before its fields are looked at. A new type starts here, and whatever checks the
// decoder from outside (its fuzz model) is held to this list.
inline constexpr std::array<std::string_view, 12> kPageMessageTypes = {
    "install-theme", "open-url", "window-mode", "drag", "awake", "escape", "painted", "pack-received",
    "notify-schedule", "notify-clear", "notify-request", "notify-settings"};

inline constexpr size_t kMaxMessageChars = 131072;
inline constexpr size_t kMaxShortMessageChars = 4096;

// Decodes one message text (UTF-8). None: the message is dropped.
// The origin gate is the caller's: it needs the web view's address.
std::optional<PageAction> decode_page_message(std::string_view text);

}  // namespace tw
