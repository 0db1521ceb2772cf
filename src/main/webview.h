// The web view: its settings, its handlers, and the load of the app page.
#pragma once

#include <webkit2/webkit2.h>

namespace tw {

// Records the view as the main one, wires its handlers and loads the app page.
void setup_webview(WebKitWebView* view);

}  // namespace tw
