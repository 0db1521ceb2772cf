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
// A second script-message channel, "testReport", for a test's own scripts in the page: each text
// posted to it is reported as "page <text>", so that a test learns what the page did without
// running a script of its own in the page (which the web view counts as a user's gesture).
void test_page_reports(WebKitUserContentManager* manager);
// The page in the file named by TOCKWHEEL_TEST_PAGE (packed by a test with the addresses of its
// stand-ins), served in place of the embedded one; none when unset or unreadable.
std::optional<std::string> test_page_override();
#else
inline void test_report(const std::string&) {}
inline void test_network(WebKitWebContext*) {}
inline void test_page_reports(WebKitUserContentManager*) {}
#endif

}  // namespace tw
