// Test builds only: the host reports what it does on standard output, evaluates scripts
// from standard input in the page, and can send the page's web requests to a loopback
// stand-in. Release builds do none of it.
#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace tw {

#ifdef TOCKWHEEL_TEST_HOOKS
void test_report(const std::string& line);
void start_test_hooks();
void test_network(WebKitWebContext* context);
// The page in the file named by TOCKWHEEL_TEST_PAGE (packed by a test with the addresses of its
// stand-ins), served in place of the embedded one; none when unset or unreadable.
std::optional<std::string> test_page_override();
#else
inline void test_report(const std::string&) {}
inline void test_network(WebKitWebContext*) {}
#endif

}  // namespace tw
