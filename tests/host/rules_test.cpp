#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr char kLink[] = "tockwheel://theme/sunny-day";

// A stand-in for the AppImage at `path` (folders made as needed): it writes the path it was
// started by and its arguments, one a line, to its standard output.
void make_program(const std::string& path) {
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  ASSERT_EQ(g_mkdir_with_parents(folder, 0700), 0) << path;
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\n", -1, nullptr)) << path;
  ASSERT_EQ(g_chmod(path.c_str(), 0700), 0);
}

// What a desktop does with the entry: GLib loads it from its file, which fails when the
// program on the Exec line is not found, and starts it for a link. Gives the lines the
// program wrote, or why there are none.
struct Launch {
  bool loaded = false;
  std::vector<std::string> lines;
};
Launch launched_by_desktop(const std::string& content, const std::string& folder) {
  Launch launch;
  const std::string entry = folder + "/" + std::string(kDesktopEntryName);
  const std::string out = folder + "/started-with";
  g_unlink(out.c_str());
  if (!g_file_set_contents(entry.c_str(), content.data(), static_cast<gssize>(content.size()), nullptr)) return launch;
  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(entry.c_str());
  if (!info) return launch;
  launch.loaded = true;

  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return launch;
  GList uris{const_cast<char*>(kLink), nullptr, nullptr};
  GPid pid = 0;
  auto took_pid = [](GDesktopAppInfo*, GPid p, gpointer data) { *static_cast<GPid*>(data) = p; };
  g_autoptr(GError) error = nullptr;
  // No session bus: GLib would announce the start on it.
  EnvGuard bus("DBUS_SESSION_BUS_ADDRESS");
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", TRUE);
  const bool started = g_desktop_app_info_launch_uris_as_manager_with_fds(
      info, &uris, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, took_pid, &pid, -1, fd, -1, &error);
  close(fd);
  if (!started || pid <= 0) return launch;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return launch;
  g_autofree gchar* text = nullptr;
  if (!g_file_get_contents(out.c_str(), &text, nullptr, nullptr)) return launch;
  g_auto(GStrv) lines = g_strsplit(text, "\n", -1);
  for (gchar** l = lines; *l && **l; ++l) launch.lines.emplace_back(*l);
  return launch;
}

// A temporary folder, removed with all it holds.
class TempFolder {
 public:
  TempFolder() : path_(make()) {}
  ~TempFolder() {
    g_autoptr(GFile) root = g_file_new_for_path(path_.c_str());
    remove_all(root);
  }
  const std::string& path() const { return path_; }

 private:
  static std::string make() {
    g_autofree gchar* p = g_dir_make_tmp("tw-entry-XXXXXX", nullptr);
    return p ? p : "";
  }
  static void remove_all(GFile* file) {
    g_autoptr(GFileEnumerator) children = g_file_enumerate_children(
        file, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    if (children) {
      GFile* child = nullptr;
      while (g_file_enumerator_iterate(children, nullptr, &child, nullptr, nullptr) && child) remove_all(child);
    }
    g_file_delete(file, nullptr, nullptr);
  }
  std::string path_;
};

TEST(DesktopEntry, HasSevenLinesAndEscapesThePath) {
  EXPECT_EQ(desktop_entry_content("/opt/Tockwheel.AppImage"),
            "[Desktop Entry]\nType=Application\nName=Tockwheel\nExec=\"/opt/Tockwheel.AppImage\" %u\n"
            "NoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/tockwheel;\n");
  // Inside the quotes '"', '`', '$' and '\' take a backslash, then every backslash is
  // doubled by the string escaping of the value.
  struct Case {
    std::string path, exec;
  } cases[] = {
      {"/a \"b\"/c", R"(Exec="/a \\"b\\"/c" %u)"},
      {R"(/a\b)", R"(Exec="/a\\\\b" %u)"},
      {R"(/a\"b)", R"(Exec="/a\\\\\\"b" %u)"},
      {"/a/$HOME/x", R"(Exec="/a/\\$HOME/x" %u)"},
      {"/a/`id`/x", R"(Exec="/a/\\`id\\`/x" %u)"},
      {"/a b/it's;&|<>~*?#()", R"x(Exec="/a b/it's;&|<>~*?#()" %u)x"},
      {"/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.AppImage", "Exec=\"/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.AppImage\" %u"},
  };
  // Each entry also goes through GLib as a desktop reads it, for an AppImage at that path
  // under a folder of the test's own: the program found and started is the AppImage, with
  // the link as its one argument.
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto content = desktop_entry_content(c.path);
    ASSERT_TRUE(content.has_value());
    EXPECT_NE(content->find("\n" + c.exec + "\n"), std::string::npos) << *content;
    EXPECT_EQ(std::count(content->begin(), content->end(), '\n'), 7);

    const std::string program = folder.path() + "/apps" + c.path;
    make_program(program);
    const auto placed = desktop_entry_content(program);
    ASSERT_TRUE(placed.has_value());
    const Launch launch = launched_by_desktop(*placed, folder.path());
    EXPECT_TRUE(launch.loaded) << "GLib refused the entry:\n" << *placed;
    EXPECT_EQ(launch.lines, (std::vector<std::string>{program, kLink}));
  }
}

TEST(DesktopEntry, NoEntryForAPathADesktopCannotStart) {
  for (const std::string path : {
           // control characters
           "/a\nExec=/bin/evil", "/a\rb", "/a\tb", "/a\x1b[0mb", "/a\x7f", "/a\xc2\x85" "b",
           // field-code signs
           "/a/100%/x", "/a/x%u", "/a/%%.AppImage", "/opt/Tockwheel.AppImage%",
           // bytes that are not UTF-8: a stray byte, an overlong '/', a surrogate, a cut-off character
           "/a/\xff.AppImage", "/a\xc0\xaf" "b", "/a/\xed\xa0\x80", "/a/\xe6\x97"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(desktop_entry_content(path), std::nullopt);
  }
}

// Why those paths get no entry: no spelling of them in an Exec line makes GLib start the
// program at that path.
TEST(DesktopEntry, GLibStartsNoSpellingOfAPercentSignOrOfBytesThatAreNotUtf8) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string base = folder.path() + "/apps/";
  auto entry = [](const std::string& exec_path) {
    return "[Desktop Entry]\nType=Application\nName=Tockwheel\nExec=\"" + exec_path +
           "\" %u\nNoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/tockwheel;\n";
  };
  struct Case {
    std::string name;                    // the program's file name
    std::vector<std::string> spellings;  // how the Exec line could name it
  } cases[] = {
      {"100%.AppImage", {"100%%.AppImage", "100%.AppImage"}},
      {"\xff.AppImage", {"\xef\xbf\xbd.AppImage", "\xff.AppImage"}},
  };
  for (const auto& c : cases) {
    const std::string program = base + c.name;
    make_program(program);
    for (const auto& spelling : c.spellings) {
      SCOPED_TRACE(spelling);
      EXPECT_NE(launched_by_desktop(entry(base + spelling), folder.path()).lines,
                (std::vector<std::string>{program, kLink}));
    }
  }
  // The same entry for a plain name does start it, so the check above can tell.
  make_program(base + "plain.AppImage");
  EXPECT_EQ(launched_by_desktop(entry(base + "plain.AppImage"), folder.path()).lines,
            (std::vector<std::string>{base + "plain.AppImage", kLink}));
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
