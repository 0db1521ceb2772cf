#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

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

const WindowState kDefaults{980, 470, std::nullopt};

class ParseWindowState : public ::testing::TestWithParam<StateCase> {};

TEST_P(ParseWindowState, ReadsOrFallsBack) {
  EXPECT_EQ(parse_window_state(GetParam().text), GetParam().want) << GetParam().text;
}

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
  EXPECT_EQ(format_window_state(300, 100, true), "420,260,1");
  EXPECT_EQ(format_window_state(-5, 0, false), "420,260,0");
  EXPECT_EQ(format_window_state(20000, 720, false), "20000,720,0");  // rejected only when read back
}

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
  std::optional<std::string> old_;
};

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
    EXPECT_EQ(window_state_path(), std::string(c.want) + "/window");
    EXPECT_EQ(downloads_dir(), std::string(c.want) + "/store/downloads");
  }
}

TEST(WriteFileAtomically, WritesWholeFilesAndLeavesNoTemporary) {
  g_autofree gchar* dir = g_dir_make_tmp("tw-data-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  std::string path = std::string(dir) + "/a/b/window";
  ASSERT_TRUE(write_file_atomically(path, "1280,720,0"));
  ASSERT_TRUE(write_file_atomically(path, "980,470,1"));
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(path.c_str(), &text, nullptr, nullptr));
  EXPECT_STREQ(text, "980,470,1");
  g_free(text);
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
