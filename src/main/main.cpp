// Start-up of the host: environment, arguments, single instance, configuration, shell, run.
#include <glib.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dir.h"
#include "main/closing.h"
#include "main/config.h"
#include "main/link_service.h"
#include "main/renderer.h"
#include "main/scheme.h"
#include "main/setup.h"
#include "shell/shell.h"

namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<tw::Result<tw::AppContext>> result;
};

void* context_thread_entry(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result = tw::build_app_context();
  return nullptr;
}

// Builds the configuration on a thread of its own with a large stack and waits for it.
tw::Result<tw::AppContext> build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, context_thread_entry, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

// WebKit's DMA-BUF renderer is left out on NVIDIA's driver and without a GPU render node
// (see main/renderer.h); a variable the user set is respected.
void choose_web_renderer() {
  if (tw::should_disable_dmabuf_renderer(g_getenv(tw::kDisableDmabufVariable)))
    g_setenv(tw::kDisableDmabufVariable, "1", TRUE);
}

}  // namespace

int main(int argc, char** argv) {
  choose_web_renderer();

  // Arguments that are not UTF-8 cannot be deep links; they are passed on in a lossy form.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    g_autofree gchar* valid = g_utf8_make_valid(argv[i], -1);
    args.emplace_back(valid);
  }

  tw::ObjectRef<GDBusConnection> bus = tw::claim_single_instance(args);

  tw::shell::AppBuilder builder;
  builder.register_asynchronous_uri_scheme_protocol("slatedeck", tw::serve_app_scheme)
      .setup([args = std::move(args), bus = std::move(bus)](tw::shell::App& app) mutable {
        return tw::setup_app(app, std::move(args), std::move(bus));
      })
      .on_window_event([](tw::shell::Window&, tw::shell::WindowEvent event, tw::shell::WindowEventApi& api) {
        if (event == tw::shell::WindowEvent::CloseRequested) tw::on_close_requested(tw::the_app(), api);
      });

  auto context = build_context_on_thread();
  if (!context) {
    std::fprintf(stderr, "Tockwheel could not build its configuration: %s\n", context.error().c_str());
    return 1;
  }

  tw::shell::AppConfig config;
  config.product_name = context->product_name;
  config.identifier = context->identifier;
  g_autofree gchar* storage = g_build_filename(tw::data_dir().c_str(), "webview", nullptr);
  config.storage_dir = storage;
  config.icon_width = context->icon_width;
  config.icon_height = context->icon_height;
  config.icon_rgba = std::move(context->icon_rgba);

  auto app = builder.build(std::move(config));
  if (!app) {
    std::fprintf(stderr, "Tockwheel could not start: %s\n", app.error().c_str());
    return 1;
  }
  tw::set_the_app(*app);
  (*app)->run(tw::on_run_event);
}
