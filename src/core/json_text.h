// Writing JSON string literals: the one escaping both the pack rewrite and the page calls use.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// Appends s as a JSON string literal: quote, backslash and U+0000..U+001F escaped (the
// short forms where JSON has them), every other byte copied unchanged.
void append_json_string(std::string& out, std::string_view s);

}  // namespace tw
