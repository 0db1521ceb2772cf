#include <gtest/gtest.h>

#include "main/navigation.h"

namespace tw {
namespace {

constexpr const char* kDomain = "tockwheel.example.com";

struct LinkCase {
  const char* name;
  std::string text;
  std::optional<std::string> want;
};

// Test names carry the case name; the value itself is too long to print.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ExternalLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ExternalLink, OpensOnlySecureLinksToTheMakersDomain) {
  EXPECT_EQ(external_link_target(GetParam().text, kDomain), GetParam().want) << GetParam().text;
}

std::string long_link(size_t total) {
  std::string base = "https://tockwheel.example.com/";
  return base + std::string(total - base.size(), 'a');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalLink,
    ::testing::Values(
        LinkCase{"plain", "https://tockwheel.example.com/store", "https://tockwheel.example.com/store"},
        LinkCase{"www", "https://www.tockwheel.example.com/a?b=1#c", "https://www.tockwheel.example.com/a?b=1#c"},
        LinkCase{"capital_host", "https://TOCKWHEEL.EXAMPLE.COM/x", "https://tockwheel.example.com/x"},
        LinkCase{"default_port_dropped", "https://tockwheel.example.com:443/x", "https://tockwheel.example.com/x"},
        LinkCase{"no_path", "https://tockwheel.example.com", "https://tockwheel.example.com/"},
        LinkCase{"http", "http://tockwheel.example.com/x", std::nullopt},
        LinkCase{"user", "https://me@tockwheel.example.com/x", std::nullopt},
        LinkCase{"user_and_password", "https://me:pw@tockwheel.example.com/x", std::nullopt},
        LinkCase{"other_port", "https://tockwheel.example.com:8443/x", std::nullopt},
        LinkCase{"other_subdomain", "https://shop.tockwheel.example.com/x", std::nullopt},
        LinkCase{"look_alike", "https://eviltockwheel.example.com/x", std::nullopt},
        LinkCase{"suffix_attack", "https://tockwheel.example.com.evil.net/x", std::nullopt},
        LinkCase{"other_scheme", "slatedeck://app/x", std::nullopt},
        LinkCase{"not_a_url", "tockwheel.example.com/x", std::nullopt},
        LinkCase{"empty", "", std::nullopt},
        // A browser drops tabs and line breaks and trims the ends; what it would encode
        // reaches it encoded, never raw on its command line.
        LinkCase{"space_in_path", "https://tockwheel.example.com/a b?c d#e f",
                 "https://tockwheel.example.com/a%20b?c%20d#e%20f"},
        LinkCase{"controls_in_query", "https://tockwheel.example.com/a?b=\x03\x7f", "https://tockwheel.example.com/a?b=%03%7F"},
        LinkCase{"line_breaks_and_tabs", "https://tockwheel.example.com/a\nb?c\r\n=\td", "https://tockwheel.example.com/ab?c=d"},
        LinkCase{"ends_trimmed", " \x01https://tockwheel.example.com/x \n", "https://tockwheel.example.com/x"},
        LinkCase{"tab_in_host", "https://tockwheel.exa\tmple.com/x", "https://tockwheel.example.com/x"},
        LinkCase{"space_in_host", "https://tockwheel.exa mple.com/x", std::nullopt},
        LinkCase{"length_2048", long_link(2048), long_link(2048)},
        LinkCase{"length_2049", long_link(2049), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalLink, NoTextOpensNothing) { EXPECT_EQ(external_link_target(std::nullopt, kDomain), std::nullopt); }

TEST(ExternalLink, LengthCountsCodePoints) {
  // 2048 characters, some of them two bytes long: allowed.
  std::string base = "https://tockwheel.example.com/";
  std::string text = base;
  while (text.size() < base.size() + 20) text += "\xc3\xa9";  // é
  size_t chars = base.size() + 10;
  text += std::string(2048 - chars, 'a');
  EXPECT_TRUE(external_link_target(text, kDomain).has_value());
  EXPECT_FALSE(external_link_target(text + "a", kDomain).has_value());
}

TEST(ExternalOpenPause, TwoWholeSecondsBetweenLaunches) {
  MonotonicInstant first{100, 500000000};
  struct Case {
    MonotonicInstant now;
    bool too_soon;
  } cases[] = {
      {{101, 0}, true},            // 0.5 s
      {{102, 0}, true},            // 1.5 s
      {{102, 499999999}, true},    // 1.999 s counts as 1
      {{102, 500000000}, false},   // 2.0 s
      {{102, 600000000}, false},   // 2.1 s
  };
  for (const auto& c : cases) EXPECT_EQ(external_open_too_soon(first, c.now), c.too_soon) << c.now.seconds << "." << c.now.nanos;
  EXPECT_FALSE(external_open_too_soon(std::nullopt, first));
}

TEST(AppOrigin, OnlyOurSchemeHostAndNoPort) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"slatedeck://app/slatedeck.html", true},
      {"slatedeck://app/__boot", true},
      {"slatedeck://app", true},
      {"SLATEDECK://app/x", true},  // the parser lower-cases the scheme
      {"slatedeck://APP/x", false},  // but keeps this scheme's host as written
      {"slatedeck://app:8080/x", false},
      {"slatedeck://other/x", false},
      {"https://app/x", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.text), c.want) << c.text;
}

TEST(NavigationFilter, AllowsOurSchemeAndHostWithAnyPort) {
  EXPECT_TRUE(is_app_navigation("slatedeck", "app"));
  EXPECT_FALSE(is_app_navigation("slatedeck", "APP"));
  EXPECT_FALSE(is_app_navigation("https", "app"));
  EXPECT_FALSE(is_app_navigation("slatedeck", "evil"));
}

}  // namespace
}  // namespace tw
