// Which of WebKit's renderers the web view starts with: decided before GTK and WebKit start.
#pragma once

#include <string>

namespace tw {

inline constexpr char kDisableDmabufVariable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Where the machine shows its graphics hardware (other folders in tests).
struct GraphicsPaths {
  std::string dri_dir = "/dev/dri";                   // GPU render nodes are its renderD* entries
  std::string nvidia_driver = "/proc/driver/nvidia";  // there while NVIDIA's driver is loaded
};

// Whether dri_dir lists a render node; a folder that is there but cannot be read counts as one.
bool has_render_node(const std::string& dri_dir);

// Whether to set WEBKIT_DISABLE_DMABUF_RENDERER=1: some NVIDIA drivers draw nothing with the
// DMA-BUF renderer, and without a render node it costs a third more for the same picture.
// current: the variable's value, null when unset; a value the user set, whatever it is, stays.
bool should_disable_dmabuf_renderer(const char* current, const GraphicsPaths& paths = {});

}  // namespace tw
