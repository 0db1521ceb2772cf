// The "slatedeck" scheme's handler: the decision is serve_app_path's, this only answers.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "core/data_dir.h"
#include "main/scheme.h"
#include "main/test_hooks.h"
#include "shell/shell.h"

namespace tw {

#ifdef TOCKWHEEL_TEST_HOOKS
namespace {

// Test builds can point the page's web services at loopback stand-ins: each pair
// "from to" in TOCKWHEEL_TEST_PAGE_ADDRESSES replaces an address wherever the page
// names it (its services and its content security policy alike).
void swap_test_addresses(std::string& page) {
  const char* pairs = g_getenv("TOCKWHEEL_TEST_PAGE_ADDRESSES");
  if (!pairs) return;
  g_auto(GStrv) words = g_strsplit_set(pairs, " \t\n", -1);
  std::vector<std::string> list;
  for (gchar** w = words; *w; ++w)
    if (**w) list.emplace_back(*w);
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    const std::string& from = list[i];
    const std::string& to = list[i + 1];
    for (size_t at = page.find(from); at != std::string::npos; at = page.find(from, at + to.size()))
      page.replace(at, from.size(), to);
  }
}

}  // namespace
#endif

void serve_app_scheme(WebKitURISchemeRequest* request, shell::SchemeResponder responder) {
  const char* path = webkit_uri_scheme_request_get_path(request);
#ifdef TOCKWHEEL_TEST_HOOKS
  // Test builds can make the page's own load fail, to show the start-failure dialog.
  if (g_getenv("TOCKWHEEL_TEST_FAIL_PAGE") && g_strcmp0(path, "/slatedeck.html") == 0) {
    responder.fail(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "test: page load failure");
    return;
  }
  // Test builds can serve a page that a test packed with its own service addresses.
  if (std::optional<std::string> page = test_page_override()) {
    AssetLookup assets = [&page](std::string_view key) -> std::optional<std::string> {
      if (key == "/slatedeck.html") return *page;
      return embedded_asset(key);
    };
    SchemeResponse r = serve_app_path(path ? path : "/", assets, downloads_dir());
    responder.respond(r.status, r.headers, std::move(r.body));
    return;
  }
#endif
  SchemeResponse r = serve_app_path(path ? path : "/", embedded_asset, downloads_dir());
#ifdef TOCKWHEEL_TEST_HOOKS
  if (g_strcmp0(path, "/slatedeck.html") == 0) swap_test_addresses(r.body);
#endif
  responder.respond(r.status, r.headers, std::move(r.body));
}

}  // namespace tw
