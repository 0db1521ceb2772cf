// Test builds only: the host reports what it does on standard output, evaluates scripts
// from standard input in the page, and can send the page's web requests to a loopback
// stand-in. Release builds do none of it.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace tw {

#ifdef TOCKWHEEL_TEST_HOOKS
void test_report(const std::string& line);
void start_test_hooks();
void test_network(WebKitWebContext* context);
#else
inline void test_report(const std::string&) {}
inline void test_network(WebKitWebContext*) {}
#endif

}  // namespace tw
