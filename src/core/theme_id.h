// The store's theme id syntax and the address under which a saved pack is served.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// 1 to 64 bytes: a-z or 0-9 first, then a-z, 0-9 or '-'. Checked on bytes, so any
// non-ASCII byte fails.
bool is_theme_id(std::string_view text);

// "slatedeck://app/store/downloads/<id>.sdpack"
std::string saved_theme_url(std::string_view id);

}  // namespace tw
