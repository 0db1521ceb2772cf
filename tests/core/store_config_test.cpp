// The store's settings: the test-only environment counts in test builds and nowhere else.
// A target of its own, so that the release build checks its half without building every test.
#include <glib.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "core/store_download.h"

namespace tw {
namespace {

TEST(StoreConfigDefaults, EnvironmentCountsOnlyInTestBuilds) {
  struct Var {
    const char* name;
    const char* value;
  };
  const Var vars[] = {{"TOCKWHEEL_TEST_STORE_PRIMARY", "https://127.0.0.1:1"},
                      {"TOCKWHEEL_TEST_STORE_FALLBACK", "https://127.0.0.1:2"},
                      {"TOCKWHEEL_TEST_STORE_CA", "/tmp/test-ca.pem"},
                      {"TOCKWHEEL_TEST_STORE_KEY_ID", "0123abcd"},
                      {"TOCKWHEEL_TEST_STORE_KEY_SPKI", "AAAA"}};
  for (const Var& v : vars) g_setenv(v.name, v.value, TRUE);
  g_setenv("XDG_DATA_HOME", "/xdg", TRUE);
  const StoreConfig config = default_store_config();
  for (const Var& v : vars) g_unsetenv(v.name);
  g_unsetenv("XDG_DATA_HOME");

  EXPECT_EQ(config.downloads_folder, "/xdg/Tockwheel/store/downloads");
  EXPECT_EQ(config.connect_limit, std::chrono::milliseconds(8000));
  EXPECT_EQ(config.overall_limit, std::chrono::milliseconds(90000));
  ASSERT_EQ(config.keys.size(), 1u);
#ifdef TOCKWHEEL_TEST_HOOKS
  EXPECT_EQ(config.primary, "https://127.0.0.1:1");
  EXPECT_EQ(config.fallback, "https://127.0.0.1:2");
  EXPECT_EQ(config.ca_bundle, "/tmp/test-ca.pem");
  EXPECT_EQ(config.keys[0].id, "0123abcd");
  EXPECT_EQ(config.keys[0].key, "AAAA");
#else
  EXPECT_EQ(config.primary, build::kStorePrimary);
  EXPECT_EQ(config.fallback, build::kStoreFallback);
  EXPECT_EQ(config.ca_bundle, "");
  EXPECT_EQ(config.keys[0].id, build::kStoreKeyId);
  EXPECT_EQ(config.keys[0].key, build::kStoreKeySpki);
#endif
}

}  // namespace
}  // namespace tw
