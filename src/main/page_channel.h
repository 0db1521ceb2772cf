// The host's end of the page channel: the messages the page posts, and the end of the
// scripts the host runs in it.
#pragma once

#include <webkit2/webkit2.h>

namespace tw {

// "script-message-received::flip": decodes one message from the app page and carries it out.
void handle_page_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer);

// Completion of a script the host evaluated in the page: the result is dropped.
void on_script_finished(GObject* source, GAsyncResult* result, gpointer);

}  // namespace tw
