#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

// What a desktop reads back from the entry: the Exec value through the key file's string
// escaping, split as a command line, then the field codes expanded (a doubled '%' is one).
std::vector<std::string> exec_as_read(const std::string& content) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_data(file, content.data(), content.size(), G_KEY_FILE_NONE, nullptr)) return {};
  g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  g_auto(GStrv) argv = nullptr;
  if (!exec || !g_shell_parse_argv(exec, nullptr, &argv, nullptr)) return {};
  std::vector<std::string> args;
  for (gchar** a = argv; *a; ++a) {
    std::string arg;
    for (const char* p = *a; *p; ++p) {
      arg += *p;
      if (p[0] == '%' && p[1] == '%') ++p;
    }
    args.push_back(arg);
  }
  return args;
}

TEST(DesktopEntry, HasSevenLinesAndEscapesThePath) {
  EXPECT_EQ(desktop_entry_content("/opt/Tockwheel.AppImage"),
            "[Desktop Entry]\nType=Application\nName=Tockwheel\nExec=\"/opt/Tockwheel.AppImage\" %u\n"
            "NoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/tockwheel;\n");
  // Inside the quotes '"', '`', '$' and '\' take a backslash, then every backslash is
  // doubled by the string escaping of the value; '%' is doubled.
  struct Case {
    std::string path, exec, read_back;
  } cases[] = {
      {"/a \"b\"/c", R"(Exec="/a \\"b\\"/c" %u)", "/a \"b\"/c"},
      {R"(/a\b)", R"(Exec="/a\\\\b" %u)", R"(/a\b)"},
      {R"(/a\"b)", R"(Exec="/a\\\\\\"b" %u)", R"(/a\"b)"},
      {"/a/$HOME/x", R"(Exec="/a/\\$HOME/x" %u)", "/a/$HOME/x"},
      {"/a/`id`/x", R"(Exec="/a/\\`id\\`/x" %u)", "/a/`id`/x"},
      {"/a/100%/x%u", R"(Exec="/a/100%%/x%%u" %u)", "/a/100%/x%u"},
      {"/a b/it's;&|<>~*?#()", R"x(Exec="/a b/it's;&|<>~*?#()" %u)x", "/a b/it's;&|<>~*?#()"},
      {"/a/\xff.AppImage", "Exec=\"/a/\xef\xbf\xbd.AppImage\" %u", "/a/\xef\xbf\xbd.AppImage"},
      {"/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.AppImage", "Exec=\"/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.AppImage\" %u",
       "/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.AppImage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto content = desktop_entry_content(c.path);
    ASSERT_TRUE(content.has_value());
    EXPECT_NE(content->find("\n" + c.exec + "\n"), std::string::npos) << *content;
    EXPECT_EQ(std::count(content->begin(), content->end(), '\n'), 7);
    EXPECT_EQ(exec_as_read(*content), (std::vector<std::string>{c.read_back, "%u"}));
  }
}

TEST(DesktopEntry, NoEntryForAPathWithAControlCharacter) {
  for (const std::string path : {"/a\nExec=/bin/evil", "/a\rb", "/a\tb", "/a\x1b[0mb", "/a\x7f", "/a\xc2\x85" "b"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(desktop_entry_content(path), std::nullopt);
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
  const std::string content = *desktop_entry_content("/opt/Tockwheel.AppImage");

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

  // A path with a line break writes nothing, not even over an earlier entry.
  g_setenv("APPIMAGE", "/opt/Tock\nwheel.AppImage", TRUE);
  install_desktop_entry();
  EXPECT_EQ(file_text(entry), content);
  g_unlink(entry.c_str());
  install_desktop_entry();
  EXPECT_FALSE(g_file_test(entry.c_str(), G_FILE_TEST_EXISTS));

  g_unlink(entry.c_str());
  g_rmdir(dir.c_str());
  g_rmdir(base);
}

}  // namespace
}  // namespace tw
