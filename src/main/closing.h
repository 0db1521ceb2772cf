// Closing is always the host's own: save, release, hide, let the page flush, exit.
#pragma once

#include "shell/shell.h"

namespace tw {

void on_close_requested(shell::App& app, shell::WindowEventApi& api);
void on_run_event(shell::App& app, shell::RunEvent event);

}  // namespace tw
