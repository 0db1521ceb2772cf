// Answers of the "slatedeck" scheme: the boot page, the embedded assets and saved packs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Only declared here: the rules below are built and tested without GTK or WebKit.
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace tw {
namespace shell {
class SchemeResponder;
}

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;
};

// The boot page: the page's background, dimmed from its first frame as the page's veil will dim
// it (the stored brightness, darker from 23:00 to 07:00), read from the page's stored settings
// (the boot page has the page's origin, so its storage too) as the page reads them: 20 to 100 in
// steps of 5, and full brightness when the stored value is no number. Without them, full colour.
inline constexpr std::string_view kBootPage =
    "<!doctype html><html style=background:#090a0b><script>try{var s=JSON.parse(localStorage.getItem("
    "'slatedeck.v32')),b=s&&typeof s=='object'?s.bright:void 0,f=(typeof b=='number'&&isFinite(b)?"
    "Math.min(100,Math.max(20,Math.round(b/5)*5)):100)/100,h=new Date().getHours();if(h>=23||h<7)f*=.72;"
    "document.documentElement.style.background='rgb('+[9,10,11].map(function(c){return Math.round(c*f)})"
    "+')'}catch(e){}</script></html>";

// The content type for a lower-cased extension.
std::string_view content_type_for(std::string_view extension);

SchemeResponse not_found_response();

// Looks a key ("/name") up in the embedded asset set; none when absent.
using AssetLookup = std::function<std::optional<std::string>(std::string_view key)>;

// The whole decision for one request path.
SchemeResponse serve_app_path(std::string_view path, const AssetLookup& assets, const std::string& downloads_dir);

// The embedded asset set of this program, decompressed on each lookup.
std::optional<std::string> embedded_asset(std::string_view key);

// The asset resolver: the name, then name + ".html", name + "/index.html", then "index.html".
std::optional<std::string> resolve_asset(std::string_view name, const AssetLookup& assets);

// Main thread: answers one request of the "slatedeck" scheme through serve_app_path.
void serve_app_scheme(WebKitURISchemeRequest* request, shell::SchemeResponder responder);

}  // namespace tw
