/*
 * Tests how deep links are parsed from command-line strings. parse_one_deep_link gives a Theme
 * link with an id from the path, or a Link with the token from the single k query value, and
 * nothing for anything else. last_links scans all arguments and keeps the last valid link of each
 * kind. query_k_values splits a query into the values of its k parts. The cases fix the accepted
 * form: scheme and authority match in any case, ids are lower-case, do not start with a digit and
 * run to 32 bytes, and tokens are 32 to 128 bytes.
 */
#include <gtest/gtest.h>

#include "core/deep_link.h"

namespace tw {
namespace {

using Kind = DeepLink::Kind;

// A token of the smallest accepted length.
const std::string kToken32(32, 'a');

struct LinkCase {
  const char* name;
  std::string input;
  std::optional<DeepLink> want;
};

// Test names carry the case name; the value itself is too long to print.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ParseDeepLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ParseDeepLink, GivesTheLinkOrNothing) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_one_deep_link(c.input), c.want) << c.input;
}

// Slashes around the id are trimmed, but an inner slash, a port or an empty id rejects the link.
// Ids are percent-decoded before the check, so %2D counts as '-'. A decoded byte that is not
// UTF-8, or a '%' not followed by two hex digits, leaves an id that fails the check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDeepLink,
    ::testing::Values(
        LinkCase{"plain_theme", "tockwheel://theme/abc", DeepLink{Kind::Theme, "abc"}},
        LinkCase{"scheme_and_authority_any_case", "TockWheel://THEME/abc", DeepLink{Kind::Theme, "abc"}},
        LinkCase{"trailing_slash", "tockwheel://theme/abc/", DeepLink{Kind::Theme, "abc"}},
        LinkCase{"slashes_around", "tockwheel://theme//abc//", DeepLink{Kind::Theme, "abc"}},
        LinkCase{"query_and_fragment_ignored", "tockwheel://theme/abc?x=1#top", DeepLink{Kind::Theme, "abc"}},
        LinkCase{"percent_decoded", "tockwheel://theme/a%2Db", DeepLink{Kind::Theme, "a-b"}},
        LinkCase{"percent_not_utf8", "tockwheel://theme/a%FFb", std::nullopt},
        LinkCase{"lone_percent_kept_then_refused", "tockwheel://theme/a%zz", std::nullopt},
        LinkCase{"upper_case_id", "tockwheel://theme/Abc", std::nullopt},
        LinkCase{"digit_first", "tockwheel://theme/1abc", std::nullopt},
        LinkCase{"inner_slash", "tockwheel://theme/a/b", std::nullopt},
        LinkCase{"id_33_bytes", "tockwheel://theme/" + std::string(33, 'a'), std::nullopt},
        LinkCase{"id_32_bytes", "tockwheel://theme/" + std::string(32, 'a'), DeepLink{Kind::Theme, std::string(32, 'a')}},
        LinkCase{"empty_id", "tockwheel://theme/", std::nullopt},
        LinkCase{"one_slash", "tockwheel:/theme/abc", std::nullopt},
        LinkCase{"port_in_authority", "tockwheel://theme:80/abc", std::nullopt},
        LinkCase{"other_scheme", "tockwheelx://theme/abc", std::nullopt},
        LinkCase{"other_authority", "tockwheel://themes/abc", std::nullopt},
        // U+212A KELVIN SIGN lower-cases to 'k': a short authority may take more bytes than it
        // shows, a long one is refused unread.
        LinkCase{"kelvin_sign_authority", "tockwheel://LIN\u212A?k=" + kToken32, DeepLink{Kind::Link, kToken32}},
        LinkCase{"long_authority", "tockwheel://" + std::string(1 << 20, 't') + "/abc", std::nullopt},
        LinkCase{"not_a_link", "some-file.txt", std::nullopt},
        LinkCase{"sync_link", "tockwheel://link?k=" + kToken32, DeepLink{Kind::Link, kToken32}},
        LinkCase{"sync_link_other_parts", "tockwheel://link?x=1&k=" + kToken32, DeepLink{Kind::Link, kToken32}},
        LinkCase{"sync_link_slash_path", "tockwheel://link/?k=" + kToken32, DeepLink{Kind::Link, kToken32}},
        LinkCase{"sync_link_mixed_token", "tockwheel://link?k=" + std::string("Ab-_09") + std::string(26, 'z'),
                 DeepLink{Kind::Link, "Ab-_09" + std::string(26, 'z')}},
        LinkCase{"sync_link_two_k", "tockwheel://link?k=" + kToken32 + "&k=" + kToken32, std::nullopt},
        LinkCase{"sync_link_many_k", "tockwheel://link?k=" + kToken32 + [] {
                   // Appends 10000 empty k parts; as with two k parts, the result is no link.
                   std::string more;
                   for (int i = 0; i < 10000; ++i) more += "&k=";
                   return more;
                 }(), std::nullopt},
        LinkCase{"sync_link_other_path", "tockwheel://link/x?k=" + kToken32, std::nullopt},
        LinkCase{"sync_link_no_query", "tockwheel://link", std::nullopt},
        LinkCase{"sync_link_31", "tockwheel://link?k=" + std::string(31, 'a'), std::nullopt},
        LinkCase{"sync_link_129", "tockwheel://link?k=" + std::string(129, 'a'), std::nullopt},
        LinkCase{"sync_link_128", "tockwheel://link?k=" + std::string(128, 'a'), DeepLink{Kind::Link, std::string(128, 'a')}},
        LinkCase{"sync_link_percent", "tockwheel://link?k=" + std::string(31, 'a') + "%41", std::nullopt},
        LinkCase{"sync_link_fragment_dropped", "tockwheel://link?k=" + kToken32 + "#x", DeepLink{Kind::Link, kToken32}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LastLinksCase {
  const char* name;
  std::vector<std::string> args;
  LastLinks want;
};

TEST(LastLinks, KeepsTheLastOfEachKindAndSkipsOtherStrings) {
  // A second valid 32-byte token, different from kToken32, so the result shows which link was
  // kept.
  const std::string token_b = "b-_9" + std::string(28, 'B');
  // An invalid link is skipped and never clears an earlier valid one of the same kind. The two
  // kinds are tracked apart, so the result pairs the last theme with the last token wherever each
  // falls.
  const LastLinksCase cases[] = {
      {"nothing", {}, {}},
      {"no_link", {"some-file.txt", "tockwheel://theme/Bad"}, {}},
      {"one_theme", {"tockwheel://theme/a"}, {"a", std::nullopt}},
      {"later_theme_wins", {"tockwheel://theme/a", "some-file.txt", "tockwheel://theme/b"}, {"b", std::nullopt}},
      {"a_bad_link_does_not_replace_a_good_one", {"tockwheel://theme/a", "tockwheel://theme/Bad"}, {"a", std::nullopt}},
      {"both_kinds",
       {"tockwheel://link?k=" + kToken32, "tockwheel://theme/a", "tockwheel://link?k=" + token_b, "x",
        "tockwheel://theme/b"},
       {"b", token_b}},
  };
  for (const auto& c : cases) EXPECT_EQ(last_links(c.args), c.want) << c.name;
}

TEST(LastLinks, AHundredThousandLinksGiveTwo) {
  // 200000 arguments alternating theme and link. Each token is 26 'K's plus a six-digit number, 32
  // bytes in all, so the last pair is t99999 and the token ending in 199999.
  std::vector<std::string> args;
  for (int i = 0; i < 100000; ++i) {
    args.push_back("tockwheel://theme/t" + std::to_string(i));
    args.push_back("tockwheel://link?k=" + std::string(26, 'K') + std::to_string(100000 + i));
  }
  LastLinks want{"t99999", std::string(26, 'K') + "199999"};
  EXPECT_EQ(last_links(args), want);
}

TEST(QueryKValues, YieldsEveryKPartUpToTheLimit) {
  // "k=" gives an empty value and "kk=3" is not a k part, so exactly two values come back, in
  // order.
  auto v = query_k_values("k=1&x=2&k=&kk=3");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "1");
  EXPECT_EQ(v[1], "");
  // The second argument caps how many values are gathered, so the third k is never taken.
  EXPECT_EQ(query_k_values("k=1&k=2&k=3", 2), (std::vector<std::string_view>{"1", "2"}));
}

}  // namespace
}  // namespace tw
