#include "main/desktop_entry.h"

#include <glib.h>

#include "core/data_dir.h"

namespace tw {

namespace {

// The path as one quoted argument of the Exec key, or none when a desktop could not start
// the program from it. Two layers of escaping apply: inside double quotes the command line
// reserves '"', '`', '$' and '\\', each then preceded by a backslash; the key's value is a
// string, whose own escaping doubles every backslash after that.
//
// Some paths have no spelling that works, and an entry that does not start the AppImage would
// only take the links away from whatever opened them before:
// - a line break or another control character: no escape carries it into a command line;
// - a '%': doubled, as the format asks, GLib looks the program up under the doubled name
//   before it expands field codes, and refuses the entry; single, it starts a field code;
// - bytes that are not UTF-8: the entry is UTF-8 text, so it could only name another file.
std::optional<std::string> exec_argument(std::string_view path) {
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) return std::nullopt;
  std::string quoted;
  const char* const end = path.data() + path.size();
  for (const char* p = path.data(); p < end;) {
    const char* next = g_utf8_next_char(p);
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_iscntrl(c) || c == '%') return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted.append(p, static_cast<size_t>(next - p));
    p = next;
  }
  std::string value = "\"";
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  value += '"';
  return value;
}

}  // namespace

std::optional<std::string> desktop_entry_content(std::string_view appimage_path) {
  auto exec = exec_argument(appimage_path);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tockwheel\n"
         "Exec=" + *exec + " %u\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "MimeType=x-scheme-handler/tockwheel;\n";
}

std::optional<std::string> desktop_entry_path() {
  if (!g_getenv("HOME")) return std::nullopt;
  auto base = user_data_base();
  if (!base) return std::nullopt;
  g_autofree gchar* path = g_build_filename(base->c_str(), "applications", std::string(kDesktopEntryName).c_str(), nullptr);
  return std::string(path);
}

void install_desktop_entry() {
  const char* appimage = g_getenv("APPIMAGE");
  if (!appimage || !g_getenv("HOME")) return;
  auto path = desktop_entry_path();
  if (!path) return;
  auto content = desktop_entry_content(appimage);
  if (!content) return;

  // Only an entry of exactly this text is left alone, so nothing longer needs to be read;
  // anything that is not a regular file is replaced.
  if (auto existing = read_data_file(*path, content->size()); existing && *existing == *content) return;
  if (!write_file_atomically(*path, *content)) return;

  // The desktop's own tool makes the entry the default handler; its outcome does not matter.
  const gchar* argv[] = {"xdg-mime", "default", kDesktopEntryName.data(), kLinkMimeType.data(), nullptr};
  g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
               static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN), nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
}

}  // namespace tw
