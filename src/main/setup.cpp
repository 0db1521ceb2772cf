// The set-up step: keep-awake, pending links, the main window and its web view.
#include "main/setup.h"

#include <glib.h>

#include "awake/keep_awake.h"
#include "core/data_dir.h"
#include "core/deep_link.h"
#include "main/desktop_entry.h"
#include "main/fullscreen.h"
#include "main/link_service.h"
#include "main/navigation.h"
#include "main/test_hooks.h"
#include "main/ui_state.h"
#include "main/webview.h"

namespace tw {
namespace {

constexpr const char* kPlatformScript = "window.TOCKWHEEL_PLATFORM = \"linux\";";
constexpr const char* kWindowCss = "#tockwheel, #tockwheel > box { background-color: rgb(9, 10, 11); }";
constexpr shell::Rgba kBackground{9, 10, 11, 255};

shell::App* g_app = nullptr;

}  // namespace

shell::App& the_app() { return *g_app; }
void set_the_app(shell::App* app) { g_app = app; }

void save_window_state() {
  UiState& ui = ui_state();
  std::string text = format_window_state(ui.windowed_width, ui.windowed_height, ui.fullscreen);
  write_file_atomically(window_state_path(), text);  // a failed write is ignored
  test_report("state " + text);
}

Result<std::monostate> setup_app(shell::App& app, std::vector<std::string> args, ObjectRef<GDBusConnection> bus) {
  if (auto started = start_keep_awake(); !started) return fail("keep-awake worker: " + started.error());

  LastLinks links = last_links(args);
  WindowState state = read_window_state();

  shell::WindowOptions options;
  options.label = "main";
  options.url = std::string("slatedeck") + "://" + "app" + "/__boot";
  options.title = "Tockwheel";
  options.width = static_cast<int>(state.width);
  options.height = static_cast<int>(state.height);
  options.min_width = kMinWindowWidth;
  options.min_height = kMinWindowHeight;
  options.background = kBackground;
  options.initialization_script = kPlatformScript;
#ifdef TOCKWHEEL_TEST_HOOKS
  options.initialization_script += test_init_script();
#endif
  options.navigation_filter = allow_navigation;
  // The view shows only the program's own page, whose sounds are timed: the countdown's and the
  // reminders' chime ring from timers, and stored sound-on clicks from the first flip. With
  // WebKit's default an audio context made outside a gesture stays suspended until a key or
  // click, and the key or click that would start it also acknowledges the alert.
  options.media_plays_by_itself = true;
  auto created = app.create_window(options);
  if (!created) return fail("the main window could not be created: " + created.error());
  shell::Window* window = *created;
  GtkWindow* gtk_window = window->gtk_window();
  if (!gtk_window) return fail("the main window has no GTK window");
  gtk_widget_set_name(GTK_WIDGET(gtk_window), "tockwheel");

  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(css, kWindowCss, -1, nullptr)) {
    GdkScreen* screen = gtk_window_get_screen(gtk_window);
    if (screen)
      gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  {
    UiState& ui = ui_state();
    ui.window = ObjectRef<GtkWindow>::ref(gtk_window);
    ui.windowed_width = static_cast<int32_t>(state.width);
    ui.windowed_height = static_cast<int32_t>(state.height);
    ui.pending_theme = std::move(links.theme);
    ui.pending_link = std::move(links.link);
  }

  connect_window_handlers(gtk_window);

  if (state.fullscreen != false) set_fullscreen(true);

  WebKitWebView* view = window->webview();
  if (!view) return fail("the main window has no web view");
  setup_webview(view);

  if (bus) {
    export_link_service(bus.get());
    // The connection stays open for the program's lifetime so the link service keeps answering.
    (void)bus.steal();
  }

  install_desktop_entry();
#ifdef TOCKWHEEL_TEST_HOOKS
  start_test_hooks();
#endif
  return std::monostate{};
}

}  // namespace tw
