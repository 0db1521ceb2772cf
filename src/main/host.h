// The host's main-thread glue: what wires GTK and WebKit signals to the rules.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/object_ref.h"
#include "common/result.h"
#include "shell/shell.h"

namespace tw {

inline constexpr const char* kLinkBusName = "app.tockwheel.clock.Link";
inline constexpr const char* kLinkObjectPath = "/app/tockwheel/clock/Link";
inline constexpr const char* kAppPageUrl = "slatedeck://app/slatedeck.html";
inline constexpr const char* kPlatformScript = "window.TOCKWHEEL_PLATFORM = \"linux\";";

// Single instance: hands the arguments to a running instance and ends the process, or
// returns the bus connection to keep (none without a bus or after 25 failed hand-offs).
ObjectRef<GDBusConnection> claim_single_instance(const std::vector<std::string>& args);
void export_link_service(GDBusConnection* bus);

Result<std::monostate> setup_app(shell::App& app, std::vector<std::string> args, ObjectRef<GDBusConnection> bus);
void setup_webview(WebKitWebView* view);
void save_window_state();

void set_fullscreen(bool on);
void lift_cover(uint32_t n);
std::string painted_script(uint32_t n);
gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer);
gboolean on_window_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer);
gboolean on_window_key_press(GtkWidget* widget, GdkEventKey* event, gpointer);
gboolean on_window_draw(GtkWidget* widget, cairo_t* cr, gpointer);

void on_close_requested(shell::App& app, shell::WindowEventApi& api);
void on_run_event(shell::App& app, shell::RunEvent event);

void handle_page_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer);
void on_script_finished(GObject* source, GAsyncResult* result, gpointer);
bool allow_navigation(GUri* address);
void serve_app_scheme(WebKitURISchemeRequest* request, shell::SchemeResponder responder);

[[noreturn]] void show_start_failure_and_exit();

// The one application (set by main before the loop runs).
shell::App& the_app();
void set_the_app(shell::App* app);

#ifdef TOCKWHEEL_TEST_HOOKS
// Test builds only: report what the host does on standard output, and evaluate
// scripts from standard input in the page.
void test_report(const std::string& line);
void start_test_hooks();
#else
inline void test_report(const std::string&) {}
#endif

}  // namespace tw
