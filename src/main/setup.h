// The set-up step that opens the main window, and the application it runs in.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "common/object_ref.h"
#include "common/result.h"
#include "shell/shell.h"

namespace tw {

// Runs once the main loop is ready: keep-awake, pending links, the window and its web view.
// The bus (none without one) is kept open for the program's lifetime once the link service
// is exported on it.
Result<std::monostate> setup_app(shell::App& app, std::vector<std::string> args, ObjectRef<GDBusConnection> bus);

// Writes the windowed size and the mode to the window-state file; a failed write is ignored.
void save_window_state();

// The one application (set by main before the loop runs).
shell::App& the_app();
void set_the_app(shell::App* app);

}  // namespace tw
