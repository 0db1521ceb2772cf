// Test builds only: the host reports what it does on standard output, and evaluates
// scripts from standard input in the page. Release builds report nothing.
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace tw {

#ifdef TOCKWHEEL_TEST_HOOKS
void test_report(const std::string& line);
void start_test_hooks();
// The certificate in the file named by TOCKWHEEL_TEST_TLS_CERT is accepted for 127.0.0.1, where
// the tests run loopback stand-ins of the page's web services.
void test_trust_loopback(WebKitWebContext* context);
// The page in the file named by TOCKWHEEL_TEST_PAGE (packed by a test with the addresses of its
// stand-ins), served in place of the embedded one; none when unset or unreadable.
std::optional<std::string> test_page_override();
#else
inline void test_report(const std::string&) {}
#endif

}  // namespace tw
