// The last resort when the program's own page cannot load.
#include "main/dialog.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "main/test_hooks.h"
#include "main/ui_state.h"

namespace tw {
namespace {

GtkWidget* build_start_failure_dialog(GtkWindow* parent) {
  return gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                "Tockwheel could not start");
}

void set_reinstall_hint(GtkWidget* dialog) {
  g_object_set(dialog, "secondary-text", "Reinstalling Tockwheel should fix this", nullptr);
}

}  // namespace

void show_start_failure_and_exit() {
  ObjectRef<GtkWindow> parent = main_window();  // never released: the process ends here
  GtkWidget* dialog = build_start_failure_dialog(parent.get());
  set_reinstall_hint(dialog);
  test_report("dialog");
  gtk_dialog_run(GTK_DIALOG(dialog));
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace tw
