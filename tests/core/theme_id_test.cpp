#include "core/theme_id.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(ThemeId, StoreSyntaxOnBytes) {
  struct Case {
    std::string id;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"a", true},
      {"0", true},
      {"neon-night", true},
      {"9lives", true},  // a store id may begin with a digit
      {std::string(64, 'a'), true},
      {"a-", true},
      {"", false},
      {std::string(65, 'a'), false},
      {"-a", false},
      {"Neon", false},
      {"neon/night", false},
      {"neon.night", false},
      {"neon_night", false},
      {"neon night", false},
      {"caf\xC3\xA9", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(is_theme_id(c.id), c.ok);
  }
}

TEST(ThemeId, SavedAddress) {
  EXPECT_EQ(saved_theme_url("abc"), "slatedeck://app/store/downloads/abc.sdpack");
  EXPECT_EQ(saved_theme_url("9-x"), "slatedeck://app/store/downloads/9-x.sdpack");
}

}  // namespace
}  // namespace tw
