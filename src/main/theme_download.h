// The host's side of store downloads: requests from the page, results back to it.
#pragma once

#include <string>

namespace tw {

// Main thread: the page asked for the store theme `id`. Starts its download, joins one of
// that id already asked for, lets it wait for a free place, or answers at once that too
// many downloads are waiting. Every request gets one answer.
void request_theme_download(std::string id);

}  // namespace tw
