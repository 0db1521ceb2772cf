#include "core/data_dir.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

namespace tw {
namespace {

constexpr uint32_t kMaxWindowSide = 16384;

std::string join(const std::string& a, std::string_view b) {
  g_autofree gchar* p = g_build_filename(a.c_str(), std::string(b).c_str(), nullptr);
  return p;
}

// An unsigned 32-bit decimal: an optional single '+', then digits only.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The characters of Unicode's White_Space property.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Trims White_Space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    const char* next = g_utf8_next_char(s.data());
    if (!is_white_space(g_utf8_get_char(s.data()))) break;
    s.remove_prefix(static_cast<size_t>(next - s.data()));
  }
  while (!s.empty()) {
    const char* last = g_utf8_find_prev_char(s.data(), s.data() + s.size());
    if (!last || !is_white_space(g_utf8_get_char(last))) break;
    s.remove_suffix(static_cast<size_t>(s.data() + s.size() - last));
  }
  return s;
}

}  // namespace

std::optional<std::string> user_data_base() {
  const char* xdg = g_getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg);
  const char* home = g_getenv("HOME");
  if (home) return join(home, ".local/share");
  return std::nullopt;
}

std::string data_dir() {
  return join(user_data_base().value_or("/tmp"), "Tockwheel");
}

std::string window_state_path() { return join(data_dir(), "window"); }

std::string downloads_dir() { return join(join(data_dir(), "store"), "downloads"); }

WindowState parse_window_state(std::string_view text) {
  const WindowState defaults{};
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return defaults;
  std::string_view t = trim_white_space(text);

  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t comma = t.find(',', start);
    parts.push_back(t.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 3) return defaults;

  auto w = parse_u32(parts[0]);
  auto h = parse_u32(parts[1]);
  if (!w || !h) return defaults;
  if (*w < kMinWindowWidth || *w > kMaxWindowSide) return defaults;
  if (*h < kMinWindowHeight || *h > kMaxWindowSide) return defaults;
  std::optional<bool> f;
  if (parts[2] == "1") f = true;
  else if (parts[2] == "0") f = false;
  else return defaults;
  return WindowState{*w, *h, f};
}

WindowState read_window_state() {
  auto text = read_data_file(window_state_path(), kMaxWindowStateFile);
  if (!text) return WindowState{};
  return parse_window_state(*text);
}

std::optional<std::string> read_data_file(const std::string& path, size_t most) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer;
  // the type is then decided on what was opened, so a link to a regular file still reads.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > most) {
    close(fd);
    return std::nullopt;
  }
  // The size is only a hint (the file may change while it is read); the limit is what counts.
  std::string out(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t filled = 0;
  bool ok = true;
  while (true) {
    if (filled == out.size()) {
      if (out.size() > most) break;  // one byte beyond the limit is proof enough
      out.resize(std::min(most + 1, std::max(out.size() * 2, size_t{4096})));
    }
    const ssize_t n = read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok || filled > most) return std::nullopt;
  out.resize(filled);
  return out;
}

std::string format_window_state(int32_t width, int32_t height, bool fullscreen) {
  int32_t w = width < kMinWindowWidth ? kMinWindowWidth : width;
  int32_t h = height < kMinWindowHeight ? kMinWindowHeight : height;
  return std::to_string(static_cast<uint32_t>(w)) + "," + std::to_string(static_cast<uint32_t>(h)) + "," +
         (fullscreen ? "1" : "0");
}

bool write_file_atomically(const std::string& path, std::string_view content) {
  g_autofree gchar* dir = g_path_get_dirname(path.c_str());
  if (g_mkdir_with_parents(dir, 0777) != 0) return false;

  // A fresh name of our own next to the target; O_EXCL makes sure nobody else has it, and
  // mode 0666 lets the umask decide as for any other user file.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = path + "." + std::to_string(getpid()) + "." + std::to_string(g_random_int()) + ".tmp";
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (ok && g_rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) g_unlink(tmp.c_str());
  return ok;
}

}  // namespace tw
