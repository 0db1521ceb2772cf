#include <glib.h>
#include <sys/stat.h>

#include "main/renderer.h"

namespace tw {

bool has_render_node(const std::string& dri_dir) {
  GError* error = nullptr;
  GDir* dir = g_dir_open(dri_dir.c_str(), 0, &error);
  if (!dir) {
    // Missing (or not a folder): no render node. Any other failure: there may be one.
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT) ||
                   g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOTDIR);
    g_error_free(error);
    return !missing;
  }
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

bool should_disable_dmabuf_renderer(const char* current, const GraphicsPaths& paths) {
  if (current != nullptr) return false;
  struct stat st;
  if (stat(paths.nvidia_driver.c_str(), &st) == 0) return true;
  return !has_render_node(paths.dri_dir);
}

}  // namespace tw
