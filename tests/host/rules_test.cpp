#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "main/desktop_entry.h"
#include "main/zoom.h"
#include "fifo_writer.h"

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

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = g_getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) g_setenv(name_, old_->c_str(), TRUE);
    else g_unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::optional<std::string> file_text(const std::string& path) {
  g_autofree gchar* text = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &text, &len, nullptr)) return std::nullopt;
  return std::string(text, len);
}

TEST(DesktopEntry, ReplacesWhatIsNotARegularFileOfTheSameText) {
  EnvGuard appimage("APPIMAGE"), home("HOME"), xdg("XDG_DATA_HOME"), path_var("PATH");
  g_autofree gchar* base = g_dir_make_tmp("tw-entry-XXXXXX", nullptr);
  ASSERT_NE(base, nullptr);
  const std::string dir = std::string(base) + "/applications";
  ASSERT_EQ(g_mkdir(dir.c_str(), 0700), 0);
  g_setenv("APPIMAGE", "/opt/Tockwheel.AppImage", TRUE);
  g_setenv("HOME", base, TRUE);
  g_setenv("XDG_DATA_HOME", base, TRUE);
  g_setenv("PATH", dir.c_str(), TRUE);  // no xdg-mime to run
  const std::string entry = *desktop_entry_path();
  const std::string content = desktop_entry_content("/opt/Tockwheel.AppImage");

  {
    // A FIFO that would hand over exactly the entry's text to a reader that waits for it.
    FifoWithWriter fifo(entry, content);
    install_desktop_entry();
    struct stat st;
    ASSERT_EQ(lstat(entry.c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));  // else the calls below would wait on the FIFO
    EXPECT_EQ(file_text(entry), content);
  }

  // The same text is left as it is; a longer one that begins with it is rewritten.
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, entry.c_str(), old_times, 0), 0);
  install_desktop_entry();
  struct stat st;
  ASSERT_EQ(stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  ASSERT_TRUE(g_file_set_contents(entry.c_str(), (content + "X-Extra=1\n").c_str(), -1, nullptr));
  install_desktop_entry();
  EXPECT_EQ(file_text(entry), content);

  g_unlink(entry.c_str());
  g_rmdir(dir.c_str());
  g_rmdir(base);
}

}  // namespace
}  // namespace tw
