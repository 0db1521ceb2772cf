#include <glib.h>
#include <gtest/gtest.h>

#include "main/desktop_entry.h"
#include "main/zoom.h"

namespace tw {
namespace {

TEST(DpiZoom, FromScreenResolutionThenXftThen96) {
  struct Case {
    std::optional<double> resolution;
    std::optional<int> xft;
    double zoom;
  } cases[] = {
      {96, std::nullopt, 1.0},
      {144, std::nullopt, 96.0 / 144},
      {192, 98304, 0.5},
      {-1, 98304, 1.0},             // unset resolution falls through to the GTK setting
      {std::nullopt, 196608, 0.5},  // 192 dpi from gtk-xft-dpi
      {10, std::nullopt, 4.0},      // clamped to 24 dpi
      {1000, std::nullopt, 0.25},   // clamped to 384 dpi
      {0, 0, 1.0},
      {std::nullopt, std::nullopt, 1.0},
      {std::nullopt, -5, 1.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(dpi_zoom_level(c.resolution, c.xft), c.zoom, 1e-9);
}

TEST(DesktopEntry, HasSevenLinesAndEscapesThePath) {
  EXPECT_EQ(desktop_entry_content("/opt/Tockwheel.AppImage"),
            "[Desktop Entry]\nType=Application\nName=Tockwheel\nExec=\"/opt/Tockwheel.AppImage\" %u\n"
            "NoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/tockwheel;\n");
  struct Case {
    std::string path, exec;
  } cases[] = {
      {"/a \"b\"/c", R"(Exec="/a \"b\"/c" %u)"},
      {R"(/a\b)", R"(Exec="/a\\b" %u)"},
      {R"(/a\"b)", R"(Exec="/a\\\"b" %u)"},
      {"/a/\xff.AppImage", "Exec=\"/a/\xef\xbf\xbd.AppImage\" %u"},
      {"/a/$HOME%u", "Exec=\"/a/$HOME%u\" %u"},
  };
  for (const auto& c : cases) {
    std::string content = desktop_entry_content(c.path);
    EXPECT_NE(content.find("\n" + c.exec + "\n"), std::string::npos) << content;
  }
}

TEST(DesktopEntry, GoesUnderTheUserDataFolder) {
  const char* old_home = g_getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  g_setenv("HOME", "/home/u", TRUE);
  g_setenv("XDG_DATA_HOME", "rel", TRUE);
  EXPECT_EQ(desktop_entry_path(), "/home/u/.local/share/applications/tockwheel-links.desktop");
  g_setenv("XDG_DATA_HOME", "/x", TRUE);
  EXPECT_EQ(desktop_entry_path(), "/x/applications/tockwheel-links.desktop");
  g_unsetenv("HOME");
  EXPECT_EQ(desktop_entry_path(), std::nullopt);
  g_unsetenv("XDG_DATA_HOME");
  if (old_home) g_setenv("HOME", saved_home.c_str(), TRUE);
}

}  // namespace
}  // namespace tw
