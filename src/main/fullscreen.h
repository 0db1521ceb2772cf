// Fullscreen switches behind a cover of the page's colour until the page has repainted.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace tw {

// Connects the main window's handlers: window state, windowed size, F11 and Escape, and the cover.
void connect_window_handlers(GtkWindow* window);

void set_fullscreen(bool on);

// The page has repainted after switch number n: the cover goes, unless a newer switch holds it.
void lift_cover(uint32_t n);

// Tells the page the window's mode as the host knows it ("full" or "window"): a window as
// large as the screen looks fullscreen to the page by its size alone. Main thread.
void tell_page_window_mode();

// The page's answer to an Escape press in fullscreen: used, the window stays; not used, it
// leaves fullscreen. An answer nobody waits for (Escape in a window, a late one) does nothing.
void escape_answered(bool used);

}  // namespace tw
