// The last resort when the program's own page cannot load.
#pragma once

namespace tw {

// Shows a modal error dialog, then ends the process with status 1.
[[noreturn]] void show_start_failure_and_exit();

}  // namespace tw
