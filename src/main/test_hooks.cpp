// Test builds only (TOCKWHEEL_TEST_HOOKS): the host reports what it does on standard
// output, one line each, and evaluates the script lines it reads on standard input in
// the page, answering "result <json>" or "error <message>". Release builds have neither.
#include "main/test_hooks.h"

#include <cstdio>
#include <string>

#include "main/ui_state.h"

namespace tw {
namespace {

void on_eval_finished(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    test_report(std::string("error ") + (error ? error->message : "unknown"));
    return;
  }
  g_autofree gchar* json = jsc_value_to_json(value, 0);
  test_report(std::string("result ") + (json ? json : "undefined"));
}

gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & (G_IO_HUP | G_IO_ERR)) return G_SOURCE_REMOVE;
  g_autofree gchar* line = nullptr;
  gsize len = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &len, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF) return G_SOURCE_REMOVE;
  if (status != G_IO_STATUS_NORMAL || !line) return G_SOURCE_CONTINUE;
  g_strchomp(line);
  WebKitWebView* view = ui_state().webview.get();
  if (!view || !*line) return G_SOURCE_CONTINUE;
  webkit_web_view_evaluate_javascript(view, line, -1, nullptr, nullptr, nullptr, on_eval_finished, nullptr);
  return G_SOURCE_CONTINUE;
}

void on_test_page_report(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_string(value)) return;
  g_autofree gchar* text = jsc_value_to_string(value);
  if (!text) return;
  // One report per line: a line break in the text would start a line of its own.
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  test_report("page " + line);
}

}  // namespace

void test_page_reports(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler(manager, "testReport");
  g_signal_connect(manager, "script-message-received::testReport", G_CALLBACK(on_test_page_report), nullptr);
}

void test_report(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

void test_network(WebKitWebContext* context) {
  // TOCKWHEEL_TEST_PROXY: every web request of the page goes through this proxy (a loopback
  // stand-in for the web services), so that a test reaches no real service.
  if (const char* proxy = g_getenv("TOCKWHEEL_TEST_PROXY"); proxy && *proxy) {
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, nullptr);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }
  // TOCKWHEEL_TEST_TLS_CERT and TOCKWHEEL_TEST_TLS_HOST: the stand-in's own certificate is
  // accepted for that one host name (127.0.0.1 when none is named), and for nothing else.
  const char* cert_path = g_getenv("TOCKWHEEL_TEST_TLS_CERT");
  const char* host = g_getenv("TOCKWHEEL_TEST_TLS_HOST");
  if (!host || !*host) host = "127.0.0.1";
  if (cert_path && *cert_path) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GTlsCertificate) cert = g_tls_certificate_new_from_file(cert_path, &error);
    if (cert) webkit_web_context_allow_tls_certificate_for_host(context, cert, host);
    else test_report(std::string("test-tls-failed ") + (error ? error->message : ""));
  }
}

std::optional<std::string> test_page_override() {
  const char* path = g_getenv("TOCKWHEEL_TEST_PAGE");
  if (!path) return std::nullopt;
  g_autofree gchar* text = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path, &text, &len, nullptr)) return std::nullopt;
  return std::string(text, len);
}

std::string test_init_script() {
  const char* script = g_getenv("TOCKWHEEL_TEST_INIT_SCRIPT");
  return script ? script : "";
}

void start_test_hooks() {
  // The watch keeps the channel for as long as it runs.
  g_autoptr(GIOChannel) channel = g_io_channel_unix_new(0);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
}

}  // namespace tw
