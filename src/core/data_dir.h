// Where the host keeps its files, and the window-state file's text form.
#pragma once

#include <cstddef>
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
// The window-state file, read and parsed; a file that cannot be read (see read_data_file)
// gives the defaults like any other fault.
WindowState read_window_state();

// The most the host reads of each file it keeps. The window-state file is one short line;
// anything longer was not written by the host.
inline constexpr size_t kMaxWindowStateFile = 4096;

// Reads a file that the host keeps, without trusting what lies at the path: only a regular
// file is read (a symbolic link to one counts as one), opened so that a FIFO or a device
// cannot block, and only when it holds at most `most` bytes; no more than that plus one byte
// is ever read. None for anything else: a missing, unreadable, special or larger file.
std::optional<std::string> read_data_file(const std::string& path, size_t most);

// The text written for a windowed size and mode; sizes below the minimum are raised to it.
std::string format_window_state(int32_t width, int32_t height, bool fullscreen);

// Writes the whole file under a temporary name and renames it over the target, so a
// crash never leaves half a file. Missing folders are created. Returns false on failure.
bool write_file_atomically(const std::string& path, std::string_view content);

}  // namespace tw
