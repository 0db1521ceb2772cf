#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main/renderer.h"

namespace tw {
namespace {

// A temporary folder standing in for /dev/dri and /proc/driver, removed at the end.
class GraphicsFolder {
 public:
  GraphicsFolder() {
    g_autofree gchar* made = g_dir_make_tmp("tockwheel-renderer-XXXXXX", nullptr);
    root_ = made ? made : "";
  }
  ~GraphicsFolder() { remove_tree(root_); }

  std::string path(const std::string& name) const { return root_ + "/" + name; }
  void add_file(const std::string& name) const { g_file_set_contents(path(name).c_str(), "", 0, nullptr); }
  void add_dir(const std::string& name) const { g_mkdir(path(name).c_str(), 0700); }
  const std::string& root() const { return root_; }

 private:
  static void remove_tree(const std::string& path) {
    if (path.empty()) return;
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
      std::vector<std::string> names;
      while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
      g_dir_close(dir);
      g_chmod(path.c_str(), 0700);
      for (const auto& name : names) remove_tree(path + "/" + name);
    }
    g_remove(path.c_str());
  }
  std::string root_;
};

TEST(Renderer, DmabufOffWithoutARenderNodeOrOnNvidiaUnlessTheUserChose) {
  struct Case {
    std::vector<std::string> dri;  // entries of the dri folder; "-" for no folder at all
    bool nvidia;
    const char* current;  // the variable as found, null when unset
    bool disable;
  } cases[] = {
      {{"card0", "renderD128", "by-path/"}, false, nullptr, false},  // a render node: left as it is
      {{"renderD129"}, false, nullptr, false},
      {{"card0", "by-path/"}, false, nullptr, true},  // cards but no render node
      {{}, false, nullptr, true},                     // an empty folder
      {{"-"}, false, nullptr, true},                  // no folder (containers, Xvfb in CI)
      {{"card0", "renderD128"}, true, nullptr, true},  // NVIDIA's driver, render node or not
      {{"-"}, true, nullptr, true},
      // A variable the user set stays, whatever its value.
      {{"-"}, false, "1", false},
      {{"-"}, false, "0", false},
      {{"-"}, false, "", false},
      {{"-"}, true, "0", false},
      {{"card0", "renderD128"}, false, "0", false},
      {{"card0", "renderD128"}, true, "1", false},
  };
  for (const auto& c : cases) {
    GraphicsFolder folder;
    ASSERT_FALSE(folder.root().empty());
    GraphicsPaths paths{folder.path("dri"), folder.path("nvidia")};
    if (c.dri != std::vector<std::string>{"-"}) {
      folder.add_dir("dri");
      for (const auto& entry : c.dri) {
        if (entry.ends_with('/')) folder.add_dir("dri/" + entry.substr(0, entry.size() - 1));
        else folder.add_file("dri/" + entry);
      }
    }
    if (c.nvidia) folder.add_dir("nvidia");
    std::string label = (c.current ? std::string("set to \"") + c.current + "\"" : "unset") +
                        (c.nvidia ? ", NVIDIA" : "") + ", dri:";
    for (const auto& entry : c.dri) label += " " + entry;
    EXPECT_EQ(should_disable_dmabuf_renderer(c.current, paths), c.disable) << label;
  }
}

TEST(Renderer, AFileInPlaceOfTheDriFolderHoldsNoRenderNode) {
  GraphicsFolder folder;
  folder.add_file("dri");
  EXPECT_FALSE(has_render_node(folder.path("dri")));
  EXPECT_TRUE(should_disable_dmabuf_renderer(nullptr, {folder.path("dri"), folder.path("nvidia")}));
}

// A folder that is there but cannot be listed may hold a render node: the machine is left as it
// is. A link that leads to itself fails to open for every user; a folder without read permission
// fails only for a user without the power to read any folder, which root has (CI runs as root).
TEST(Renderer, ADriFolderThatCannotBeListedMayHoldARenderNode) {
  struct Case {
    const char* name;
    bool (*make)(const GraphicsFolder& folder);  // false: this user can list it all the same
  } cases[] = {
      {"a link that leads to itself",
       [](const GraphicsFolder& f) { return symlink(f.path("dri").c_str(), f.path("dri").c_str()) == 0; }},
      {"a folder without read permission",
       [](const GraphicsFolder& f) {
         f.add_dir("dri");
         g_chmod(f.path("dri").c_str(), 0);
         GDir* dir = g_dir_open(f.path("dri").c_str(), 0, nullptr);
         if (dir) g_dir_close(dir);
         return dir == nullptr;
       }},
  };
  int checked = 0;
  for (const auto& c : cases) {
    GraphicsFolder folder;
    ASSERT_FALSE(folder.root().empty());
    if (!c.make(folder)) continue;
    ++checked;
    EXPECT_TRUE(has_render_node(folder.path("dri"))) << c.name;
    EXPECT_FALSE(should_disable_dmabuf_renderer(nullptr, {folder.path("dri"), folder.path("nvidia")})) << c.name;
  }
  EXPECT_GE(checked, 1) << "no folder that this user cannot list could be made";
}

}  // namespace
}  // namespace tw
