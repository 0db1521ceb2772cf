#include "main/config.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>

#include "build_settings.h"
#include "main/embedded.h"

namespace tw {

Result<SemVer> parse_semver(const std::string& text) {
  SemVer v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) return fail("bad version: " + text);
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return fail("bad version: " + text);
      ++p;
    }
  }
  if (p != end) return fail("bad version: " + text);
  return v;
}

Result<AppContext> build_app_context() {
  AppContext c;
  c.product_name = "Tockwheel";
  c.program_name = "tockwheel";
  c.version_text = build::kVersion;
  auto v = parse_semver(c.version_text);
  if (!v) return Error{v.error()};
  c.version = *v;
  c.identifier = "app.tockwheel.clock";
  c.description = "Tockwheel, a flip clock for your desk";
  c.page_folder = "page";

  auto png = embedded_icon("16x16.png");
  if (!png.empty()) {
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader && gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader);
      g_autoptr(GdkPixbuf) rgba = pix ? gdk_pixbuf_add_alpha(pix, FALSE, 0, 0, 0) : nullptr;
      if (rgba) {
        int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
        int stride = gdk_pixbuf_get_rowstride(rgba);
        const guchar* px = gdk_pixbuf_read_pixels(rgba);
        c.icon_width = w;
        c.icon_height = h;
        c.icon_rgba.reserve(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) c.icon_rgba.insert(c.icon_rgba.end(), px + y * stride, px + y * stride + w * 4);
      }
    }
  }
  return c;
}

}  // namespace tw
