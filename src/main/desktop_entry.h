// Registers the AppImage as the handler of tockwheel:// links.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kDesktopEntryName = "tockwheel-links.desktop";
inline constexpr std::string_view kLinkMimeType = "x-scheme-handler/tockwheel";

// The entry's seven lines for an AppImage path (raw bytes). None for a path that a desktop
// could not start the program from: one that is not UTF-8, or holds a '%', a line break or
// another control character.
std::optional<std::string> desktop_entry_content(std::string_view appimage_path);

// <XDG_DATA_HOME or $HOME/.local/share>/applications/tockwheel-links.desktop; none without HOME.
std::optional<std::string> desktop_entry_path();

// Writes the entry when running from an AppImage and runs xdg-mime when it changed.
void install_desktop_entry();

}  // namespace tw
