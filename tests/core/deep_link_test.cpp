#include <gtest/gtest.h>

#include "core/deep_link.h"

namespace tw {
namespace {

using Kind = DeepLink::Kind;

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
        LinkCase{"not_a_link", "some-file.txt", std::nullopt},
        LinkCase{"sync_link", "tockwheel://link?k=" + kToken32, DeepLink{Kind::Link, kToken32}},
        LinkCase{"sync_link_other_parts", "tockwheel://link?x=1&k=" + kToken32, DeepLink{Kind::Link, kToken32}},
        LinkCase{"sync_link_slash_path", "tockwheel://link/?k=" + kToken32, DeepLink{Kind::Link, kToken32}},
        LinkCase{"sync_link_mixed_token", "tockwheel://link?k=" + std::string("Ab-_09") + std::string(26, 'z'),
                 DeepLink{Kind::Link, "Ab-_09" + std::string(26, 'z')}},
        LinkCase{"sync_link_two_k", "tockwheel://link?k=" + kToken32 + "&k=" + kToken32, std::nullopt},
        LinkCase{"sync_link_other_path", "tockwheel://link/x?k=" + kToken32, std::nullopt},
        LinkCase{"sync_link_no_query", "tockwheel://link", std::nullopt},
        LinkCase{"sync_link_31", "tockwheel://link?k=" + std::string(31, 'a'), std::nullopt},
        LinkCase{"sync_link_129", "tockwheel://link?k=" + std::string(129, 'a'), std::nullopt},
        LinkCase{"sync_link_128", "tockwheel://link?k=" + std::string(128, 'a'), DeepLink{Kind::Link, std::string(128, 'a')}},
        LinkCase{"sync_link_percent", "tockwheel://link?k=" + std::string(31, 'a') + "%41", std::nullopt},
        LinkCase{"sync_link_fragment_dropped", "tockwheel://link?k=" + kToken32 + "#x", DeepLink{Kind::Link, kToken32}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectLinks, KeepsOrderAndSkipsOtherStrings) {
  std::vector<std::string> args{"tockwheel://theme/a", "some-file.txt", "tockwheel://theme/b"};
  auto links = collect_links(args);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], (DeepLink{Kind::Theme, "a"}));
  EXPECT_EQ(links[1], (DeepLink{Kind::Theme, "b"}));
  EXPECT_TRUE(collect_links({}).empty());
}

TEST(QueryKValues, YieldsEveryKPart) {
  auto v = query_k_values("k=1&x=2&k=&kk=3");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "1");
  EXPECT_EQ(v[1], "");
}

}  // namespace
}  // namespace tw
