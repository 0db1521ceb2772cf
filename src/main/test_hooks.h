// Test builds only: the host reports what it does on standard output, and evaluates
// scripts from standard input in the page. Release builds report nothing.
#pragma once

#include <string>

namespace tw {

#ifdef TOCKWHEEL_TEST_HOOKS
void test_report(const std::string& line);
void start_test_hooks();
#else
inline void test_report(const std::string&) {}
#endif

}  // namespace tw
