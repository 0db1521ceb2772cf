/*
 * Tests the data-folder helpers. They cover parsing and formatting the "width,height,fullscreen"
 * window-state text, choosing the data folder from XDG_DATA_HOME and HOME, reading the state file
 * only when it is a small regular file, reading whole files against a size limit, and atomic
 * writes. A parsed or read value that fails any check comes back as kDefaults, not as an error.
 * Tests that change the environment restore it through EnvGuard. File tests work in fresh
 * temporary folders that they remove afterwards.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "core/data_dir.h"

namespace tw {
namespace {

struct StateCase {
  const char* name;
  std::string text;
  WindowState want;
};

// Test names carry the case name; the value itself is too long to print.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// 980 by 470 with no fullscreen flag; every rejected input below must give exactly this value.
const WindowState kDefaults{980, 470, std::nullopt};

class ParseWindowState : public ::testing::TestWithParam<StateCase> {};

TEST_P(ParseWindowState, ReadsOrFallsBack) {
  EXPECT_EQ(parse_window_state(GetParam().text), GetParam().want) << GetParam().text;
}

// The cases pin the bounds: 420 by 260 up to 16384 on each side. Surrounding whitespace, including
// Unicode spaces, is trimmed, and one leading '+' is allowed. A space inside the text, a wrong
// field count, a non-digit flag, overflow or bytes that are not UTF-8 reject the whole line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseWindowState,
    ::testing::Values(StateCase{"windowed", "1280,720,0", {1280, 720, false}},
                      StateCase{"fullscreen_with_space_and_newline", " 1280,720,1\n", {1280, 720, true}},
                      StateCase{"plus_sign", "+1280,720,0", {1280, 720, false}},
                      StateCase{"unicode_space_trimmed", "\u20031280,720,0\u3000", {1280, 720, false}},
                      StateCase{"smallest", "420,260,0", {420, 260, false}},
                      StateCase{"largest", "16384,16384,1", {16384, 16384, true}},
                      StateCase{"too_narrow", "419,720,0", kDefaults},
                      StateCase{"too_tall", "1280,16385,0", kDefaults},
                      StateCase{"two_fields", "1280,720", kDefaults},
                      StateCase{"four_fields", "1280,720,0,1", kDefaults},
                      StateCase{"word_flag", "1280,720,true", kDefaults},
                      StateCase{"negative", "-1,720,0", kDefaults},
                      StateCase{"space_after_comma", "1280, 720,0", kDefaults},
                      StateCase{"lone_plus", "+,720,0", kDefaults},
                      StateCase{"double_plus", "++1280,720,0", kDefaults},
                      StateCase{"overflow_u32", "4294967296,720,0", kDefaults},
                      StateCase{"empty", "", kDefaults},
                      StateCase{"empty_parts", ",,", kDefaults},
                      StateCase{"not_utf8", "1280,720,0\xff", kDefaults}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatWindowState, RaisesSmallSizesAndWritesTheFlag) {
  EXPECT_EQ(format_window_state(1280, 720, false), "1280,720,0");
  // Sizes below the minimum are raised when written, so 300 by 100 becomes 420,260.
  EXPECT_EQ(format_window_state(300, 100, true), "420,260,1");
  // Negative and zero sizes are raised the same way rather than refused.
  EXPECT_EQ(format_window_state(-5, 0, false), "420,260,0");
  EXPECT_EQ(format_window_state(20000, 720, false), "20000,720,0");  // rejected only when read back
}

// Saves one variable's value on construction. On destruction it puts the old value back, or unsets
// the variable if it had none, so a test may change the environment freely.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = g_getenv(name);
    if (v) old_ = v;
  }
  ~EnvGuard() {
    if (old_) g_setenv(name_, old_->c_str(), TRUE);
    else g_unsetenv(name_);
  }

 private:
  const char* name_;
  // An empty optional means the variable was unset, which differs from a variable set to an empty
  // string.
  std::optional<std::string> old_;
};

// The cases show the fallbacks: an XDG_DATA_HOME that is relative or empty is ignored in favour of
// HOME/.local/share, and with neither set the folder falls back to /tmp.
TEST(DataDir, FollowsTheEnvironment) {
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  } cases[] = {
      {"/x/data", "/home/u", "/x/data/Tockwheel"},
      {"relative/data", "/home/u", "/home/u/.local/share/Tockwheel"},
      {"", "/home/u", "/home/u/.local/share/Tockwheel"},
      {nullptr, "/home/u", "/home/u/.local/share/Tockwheel"},
      {nullptr, nullptr, "/tmp/Tockwheel"},
  };
  for (const auto& c : cases) {
    if (c.xdg) g_setenv("XDG_DATA_HOME", c.xdg, TRUE);
    else g_unsetenv("XDG_DATA_HOME");
    if (c.home) g_setenv("HOME", c.home, TRUE);
    else g_unsetenv("HOME");
    EXPECT_EQ(data_dir(), c.want);
    // The state path and the downloads folder are both derived from data_dir, so they follow the
    // same fallbacks.
    EXPECT_EQ(window_state_path(), std::string(c.want) + "/window");
    EXPECT_EQ(downloads_dir(), std::string(c.want) + "/store/downloads");
  }
}

// What lies at the window-state path, and what reading it gives.
struct StateFileCase {
  const char* name;
  // Builds whatever lies at path. dir is the data folder, where link targets are placed.
  std::function<void(const std::string& path, const std::string& dir)> make;
  WindowState want;
};

// Removes a folder and what it holds, never following a link.
void remove_tree(const std::string& path) {
  // lstat is used instead of stat, so a link to a folder is unlinked, not descended into.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(d)) remove_tree(path + "/" + name);
      g_dir_close(d);
    }
    g_rmdir(path.c_str());
  } else {
    g_unlink(path.c_str());
  }
}

void write_text(const std::string& path, const std::string& text) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr)) << path;
}

TEST(ReadWindowState, ReadsOnlyASmallRegularFile) {
  EnvGuard xdg("XDG_DATA_HOME");
  // Exactly kMaxWindowStateFile bytes: the 10-byte state text followed by spaces, which parsing
  // trims.
  const std::string padded_4096 = "1280,720,0" + std::string(kMaxWindowStateFile - 10, ' ');
  const StateFileCase cases[] = {
      {"absent", [](auto&, auto&) {}, kDefaults},
      {"regular", [](auto& p, auto&) { write_text(p, "1280,720,0"); }, {1280, 720, false}},
      {"link_to_a_regular_file",
       [](auto& p, auto& d) {
         write_text(d + "/elsewhere", "1280,720,1");
         ASSERT_EQ(symlink((d + "/elsewhere").c_str(), p.c_str()), 0);
       },
       {1280, 720, true}},
      {"padded_to_the_limit", [&](auto& p, auto&) { write_text(p, padded_4096); }, {1280, 720, false}},
      {"one_byte_over_the_limit", [&](auto& p, auto&) { write_text(p, padded_4096 + " "); }, kDefaults},
      {"sparse_gigabyte",
       [](auto& p, auto&) {
         write_text(p, "1280,720,0");
         // Grows the file to 1 GiB without writing data. The size alone turns the result into the
         // defaults, whatever the leading text says.
         ASSERT_EQ(truncate(p.c_str(), off_t{1} << 30), 0);
       },
       kDefaults},
      // Opening a FIFO for reading would wait for a writer that never comes.
      {"fifo", [](auto& p, auto&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, kDefaults},
      {"link_to_a_fifo",
       [](auto& p, auto& d) {
         ASSERT_EQ(mkfifo((d + "/pipe").c_str(), 0600), 0);
         ASSERT_EQ(symlink((d + "/pipe").c_str(), p.c_str()), 0);
       },
       kDefaults},
      {"link_to_a_device", [](auto& p, auto&) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }, kDefaults},
      {"folder", [](auto& p, auto&) { ASSERT_EQ(g_mkdir(p.c_str(), 0700), 0); }, kDefaults},
      {"dangling_link", [](auto& p, auto& d) { ASSERT_EQ(symlink((d + "/nothing").c_str(), p.c_str()), 0); },
       kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new base folder for each case, so a link or FIFO left by one case cannot affect the next.
    // XDG_DATA_HOME points at it, so window_state_path lands inside.
    g_autofree gchar* base = g_dir_make_tmp("tw-state-XXXXXX", nullptr);
    ASSERT_NE(base, nullptr);
    g_setenv("XDG_DATA_HOME", base, TRUE);
    const std::string dir = std::string(base) + "/Tockwheel";
    // The data folder is made beforehand, so each case controls only what lies at the state path
    // itself.
    ASSERT_EQ(g_mkdir(dir.c_str(), 0700), 0);
    c.make(window_state_path(), dir);
    EXPECT_EQ(read_window_state(), c.want);
    remove_tree(base);
  }
}

TEST(ReadDataFile, GivesTheWholeFileUpToTheLimit) {
  g_autofree gchar* dir = g_dir_make_tmp("tw-read-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/f";
  const std::string text(100000, 'x');
  write_text(path, text);
  // The limit is inclusive: a file of exactly max bytes is returned, and one byte more gives
  // nullopt. An empty file with limit 0 gives an empty string, not nullopt.
  EXPECT_EQ(read_data_file(path, text.size()), text);
  EXPECT_EQ(read_data_file(path, text.size() - 1), std::nullopt);
  write_text(path, "");
  EXPECT_EQ(read_data_file(path, 0), "");
  g_unlink(path.c_str());
  g_rmdir(dir);
}

TEST(WriteFileAtomically, WritesWholeFilesAndLeavesNoTemporary) {
  g_autofree gchar* dir = g_dir_make_tmp("tw-data-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  // a/b does not exist yet, so the first write has to create the missing folders.
  std::string path = std::string(dir) + "/a/b/window";
  ASSERT_TRUE(write_file_atomically(path, "1280,720,0"));
  ASSERT_TRUE(write_file_atomically(path, "980,470,1"));
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(path.c_str(), &text, nullptr, nullptr));
  EXPECT_STREQ(text, "980,470,1");
  g_free(text);
  // Only the window file should remain in a/b. A temporary file left by either write would push
  // the count above 1.
  GDir* d = g_dir_open((std::string(dir) + "/a/b").c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(d)) ++entries;
  g_dir_close(d);
  EXPECT_EQ(entries, 1);
  // A folder that cannot be made fails without writing anything.
  EXPECT_FALSE(write_file_atomically(path + "/under-a-file", "x"));
  g_unlink(path.c_str());
  g_rmdir((std::string(dir) + "/a/b").c_str());
  g_rmdir((std::string(dir) + "/a").c_str());
  g_rmdir(dir);
}

}  // namespace
}  // namespace tw
