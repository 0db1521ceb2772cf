#include "main/desktop_entry.h"

#include <glib.h>

#include "core/data_dir.h"

namespace tw {

std::string desktop_entry_content(std::string_view appimage_path) {
  g_autofree gchar* valid = g_utf8_make_valid(appimage_path.data(), static_cast<gssize>(appimage_path.size()));
  std::string escaped;
  for (const char* p = valid; *p; ++p) {
    if (*p == '\\') escaped += "\\\\";
    else escaped.push_back(*p);
  }
  std::string quoted;
  for (char c : escaped) {
    if (c == '"') quoted += "\\\"";
    else quoted.push_back(c);
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tockwheel\n"
         "Exec=\"" + quoted + "\" %u\n"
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
  std::string content = desktop_entry_content(appimage);

  // Only an entry of exactly this text is left alone, so nothing longer needs to be read;
  // anything that is not a regular file is replaced.
  if (auto existing = read_data_file(*path, content.size()); existing && *existing == content) return;
  if (!write_file_atomically(*path, content)) return;

  // The desktop's own tool makes the entry the default handler; its outcome does not matter.
  const gchar* argv[] = {"xdg-mime", "default", kDesktopEntryName.data(), kLinkMimeType.data(), nullptr};
  g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
               static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN), nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
}

}  // namespace tw
