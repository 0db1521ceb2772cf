/* The floor for the clock's start-up: a bare GTK window holding one WebKitGTK web view that
 * loads one page over a custom URI scheme, with nothing else (no single-instance check, no
 * configuration thread, no compressed assets, no channel).
 *
 * Usage: startup_baseline [PAGE.html]
 * Serves PAGE.html (by default a small clock-like page) as bench://app/page.html in a
 * 1280 x 720 window painted rgb(9, 10, 11), and prints "ready" on standard output when the
 * page has finished loading. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kSmallPage[] =
    "<!doctype html><html><head><meta charset=utf-8><title>baseline</title></head>"
    "<body style=\"margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:#090a0b;color:#ece8df;font:bold 260px sans-serif\">12:34</body></html>";

static GBytes *page;

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(page), "text/html");
  g_object_unref(stream);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) {
    fputs("ready\n", stdout);
    fflush(stdout);
  }
}

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fputs("startup_baseline: cannot open a display\n", stderr);
    return 2;
  }
  if (argc > 1) {
    gchar *text = NULL;
    gsize length = 0;
    GError *error = NULL;
    if (!g_file_get_contents(argv[1], &text, &length, &error)) {
      fprintf(stderr, "startup_baseline: %s\n", error->message);
      return 1;
    }
    page = g_bytes_new_take(text, length);
  } else {
    page = g_bytes_new_static(kSmallPage, strlen(kSmallPage));
  }

  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bench");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "baseline");
  /* Painted like the clock's window, so that only the page counts as a first frame. */
  GtkCssProvider *css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: rgb(9, 10, 11); }", -1, NULL);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = webkit_web_view_new_with_context(context);
  GdkRGBA background = {9 / 255.0, 10 / 255.0, 11 / 255.0, 1};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/page.html");
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
