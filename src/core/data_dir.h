// Where the host keeps its files, and the window-state file's text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Each is built anew from the environment at every call and never touches the disk.
std::string data_dir();           // <base>/Tockwheel
std::string window_state_path();  // <data_dir>/window
std::string downloads_dir();      // <data_dir>/store/downloads

// The base folder for user data: XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share, else none.
std::optional<std::string> user_data_base();

struct WindowState {
  uint32_t width = 980;
  uint32_t height = 470;
  std::optional<bool> fullscreen;  // none: the file was absent or invalid

  bool operator==(const WindowState&) const = default;
};

inline constexpr int kMinWindowWidth = 420;
inline constexpr int kMinWindowHeight = 260;

// Reads "W,H,F"; any fault gives the defaults (980, 470, none).
WindowState parse_window_state(std::string_view text);
// The text written for a windowed size and mode; sizes below the minimum are raised to it.
std::string format_window_state(int32_t width, int32_t height, bool fullscreen);

// Writes the whole file under a temporary name and renames it over the target, so a
// crash never leaves half a file. Missing folders are created. Returns false on failure.
bool write_file_atomically(const std::string& path, std::string_view content);

}  // namespace tw
