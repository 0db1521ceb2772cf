// Calls from the host into the page: short scripts that run a page function if it exists.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/deep_link.h"

namespace tw {

// A JSON string literal: quote, backslash and U+0000..U+001F escaped, everything else as is.
std::string json_string_literal(std::string_view text);

// "<path> && <path>(<args as JSON string literals, comma-separated>)"
std::string page_call_text(std::string_view function_path, const std::vector<std::string>& args);

// Main thread: evaluates the call in the web view, if there is one.
void call_page(std::string_view function_path, std::initializer_list<std::string_view> args);

// Main thread: delivers a deep link now when the page is ready, else keeps it pending.
void deliver_link(DeepLink link);

}  // namespace tw
