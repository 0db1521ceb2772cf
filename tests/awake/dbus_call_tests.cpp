#include "awake/dbus_call.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/awake/private_bus.h"

namespace tw {
namespace {

using test::kPortal;
using test::kPortalPath;
using test::kSaver;
using test::kSaverPath;

class DbusCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus_.address().empty()) << bus_.error();
    ASSERT_TRUE(bus_.start_mock("screensaver_mock.py", R"({"mode": "ok", "cookie": 4242})", kSaver))
        << bus_.error();
    ASSERT_TRUE(bus_.start_mock("portal_mock.py", R"({"mode": "error"})", kPortal)) << bus_.error();
  }
  test::PrivateBus bus_;
};

TEST_F(DbusCallTest, ReturnsTheReplyTupleOrTheError) {
  struct Case {
    const char* name;
    const char* bus_name;
    const char* path;
    const char* interface;
    const char* method;
    const char* parameters;  // GVariant text, or null for none
    const char* reply;       // printed reply tuple; null when an error is expected
    const char* error_part;  // text the error must contain
  };
  const Case cases[] = {
      {"a method's reply", kSaver, kSaverPath, kSaver, "Inhibit", "('Tockwheel', 'why')",
       "(uint32 4242,)", nullptr},
      {"no parameters", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
       "NameHasOwner", "('org.freedesktop.ScreenSaver',)", "(true,)", nullptr},
      {"a method without arguments", kSaver, kSaverPath, "org.freedesktop.DBus.Peer", "Ping",
       nullptr, "()", nullptr},
      {"the peer's error", kPortal, kPortalPath, "org.freedesktop.portal.Inhibit", "Inhibit",
       "('', uint32 8, @a{sv} {})", nullptr, "Inhibiting is not allowed"},
      {"nobody owns the name", "org.example.Absent", "/org/example", "org.example.Absent", "Do",
       nullptr, nullptr, "org.example.Absent"},
      {"invalid object path", kSaver, "not/a/path", kSaver, "Inhibit", nullptr, nullptr,
       "object path"},
      {"invalid bus name", "-bad", kSaverPath, kSaver, "Inhibit", nullptr, nullptr, "bus name"},
      {"invalid interface", kSaver, kSaverPath, "nodots", "Inhibit", nullptr, nullptr, "interface"},
      {"invalid method", kSaver, kSaverPath, kSaver, "In.hibit", nullptr, nullptr, "method"},
      {"parameters that are not a tuple", kSaver, kSaverPath, kSaver, "UnInhibit", "uint32 1",
       nullptr, "tuple"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GVariant* parameters =
        c.parameters ? g_variant_parse(nullptr, c.parameters, nullptr, nullptr, nullptr) : nullptr;
    if (c.parameters) {
      ASSERT_NE(parameters, nullptr) << "bad case text";
    }
    // Floating parameters are consumed by the call.
    Result<OwnedVariant> reply =
        dbus_call_sync(bus_.observer(), c.bus_name, c.path, c.interface, c.method, parameters);
    if (c.reply) {
      ASSERT_TRUE(reply.ok()) << reply.error();
      g_autofree char* printed = g_variant_print(reply.value().get(), TRUE);
      EXPECT_STREQ(printed, c.reply);
    } else {
      ASSERT_FALSE(reply.ok());
      EXPECT_NE(reply.error().find(c.error_part), std::string::npos) << reply.error();
    }
  }
}

TEST_F(DbusCallTest, SunkParametersStayTheCallersAndNoConnectionIsAnError) {
  GVariant* parameters = g_variant_ref_sink(g_variant_new("(ss)", "Tockwheel", "why"));
  for (int i = 0; i < 2; ++i) {
    Result<OwnedVariant> reply =
        dbus_call_sync(bus_.observer(), kSaver, kSaverPath, kSaver, "Inhibit", parameters);
    ASSERT_TRUE(reply.ok()) << reply.error();
  }
  EXPECT_STREQ(g_variant_get_type_string(parameters), "(ss)");
  g_variant_unref(parameters);

  Result<OwnedVariant> none = dbus_call_sync(nullptr, kSaver, kSaverPath, kSaver, "Inhibit",
                                             g_variant_new("(ss)", "Tockwheel", "why"));
  EXPECT_FALSE(none.ok());
}

}  // namespace
}  // namespace tw
