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
// TOCKWHEEL_TEST_INIT_SCRIPT: a script the page runs at its document's start, before its own
// (a test that must see what the page does from its first moment, without a script of its own
// run in the page later, which the web view would count as a user's gesture); "" when unset.
std::string test_init_script();
void test_network(WebKitWebContext* context);
// The page in the file named by TOCKWHEEL_TEST_PAGE (packed by a test with the addresses of its
// stand-ins), served in place of the embedded one; none when unset or unreadable.
std::optional<std::string> test_page_override();
#else
inline void test_report(const std::string&) {}
inline void test_network(WebKitWebContext*) {}
#endif

}  // namespace tw
