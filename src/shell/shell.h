// A thin window shell over GTK 3 and WebKitGTK: one application, web-view windows,
// custom URI schemes answered asynchronously, a set-up step, window and run events.
// It holds no program logic: the host decides everything through the callbacks.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/object_ref.h"
#include "common/result.h"

namespace tw::shell {

struct Rgba {
  uint8_t r, g, b, a;
};

// One answer to a scheme request. Must be used exactly once.
class SchemeResponder {
 public:
  explicit SchemeResponder(WebKitURISchemeRequest* request);
  ~SchemeResponder();
  SchemeResponder(const SchemeResponder&) = delete;
  SchemeResponder& operator=(const SchemeResponder&) = delete;
  SchemeResponder(SchemeResponder&&) noexcept = default;

  void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers, std::string body);
  void fail(GQuark domain, int code, const char* message);

 private:
  ObjectRef<WebKitURISchemeRequest> request_;  // empty once answered
};

using SchemeHandler = std::function<void(WebKitURISchemeRequest* request, SchemeResponder responder)>;

// Decides a navigation of a window's web view; false cancels it.
using NavigationFilter = std::function<bool(GUri* address)>;

struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  Rgba background{255, 255, 255, 255};
  std::string initialization_script;  // main frame only, before the page's own scripts
  // Whether the page's media (an audio context too) may play without a user's gesture. WebKit's
  // default lets a windowed view's media play by itself only without sound.
  bool media_plays_by_itself = false;
  NavigationFilter navigation_filter;
};

class Window {
 public:
  Window(std::string label, GtkWindow* window, WebKitWebView* view);
  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return view_; }

 private:
  std::string label_;
  GtkWindow* window_;   // owned by GTK as a toplevel
  WebKitWebView* view_;  // owned by its window
};

enum class WindowEvent { CloseRequested };

// Lets a window-event callback refuse a close.
class WindowEventApi {
 public:
  void prevent_close() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

enum class RunEvent { Ready, Exit };

// Values the shell needs from the application's configuration.
struct AppConfig {
  std::string product_name;
  std::string identifier;
  std::string storage_dir;  // where web views keep localStorage and IndexedDB
  int icon_width = 0, icon_height = 0;
  std::vector<uint8_t> icon_rgba;  // the window icon, straight RGBA
};

class App;
using SetupStep = std::function<Result<std::monostate>(App& app)>;
using WindowEventCallback = std::function<void(Window& window, WindowEvent event, WindowEventApi& api)>;
using RunEventCallback = std::function<void(App& app, RunEvent event)>;

class App {
 public:
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Result<Window*> create_window(const WindowOptions& options);

  // Ends the run: emits the exit event, then ends the process with the status.
  void exit(int status);

  // Runs the main loop; the set-up step runs once the loop is ready. Never returns.
  [[noreturn]] void run(RunEventCallback on_event);

  // Hands a window event to the host's callback.
  void dispatch_window_event(Window& window, WindowEvent event, WindowEventApi& api);

 private:
  friend class AppBuilder;
  App() = default;

  AppConfig config_;
  WebKitWebContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SetupStep setup_;
  WindowEventCallback window_events_;
  RunEventCallback run_events_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  std::vector<std::unique_ptr<Window>> windows_;
  int exit_status_ = 0;
  bool exiting_ = false;
};

class AppBuilder {
 public:
  AppBuilder& register_asynchronous_uri_scheme_protocol(std::string scheme, SchemeHandler handler);
  AppBuilder& setup(SetupStep step);
  AppBuilder& on_window_event(WindowEventCallback callback);

  // Initialises GTK (without a display the shell stops the program with its own message)
  // and builds the application.
  Result<App*> build(AppConfig config);

 private:
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  SetupStep setup_;
  WindowEventCallback window_events_;
};

// True on the thread that owns the default main context (the GTK main thread).
bool on_main_thread();

}  // namespace tw::shell
