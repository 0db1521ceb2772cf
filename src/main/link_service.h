// One clock per desktop session: a second start hands its arguments to the first.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "common/object_ref.h"

namespace tw {

// Hands the arguments to a running instance and ends the process, or returns the bus
// connection to keep (none without a bus or after 25 failed hand-offs).
ObjectRef<GDBusConnection> claim_single_instance(const std::vector<std::string>& args);

// Answers the hand-offs of later starts on this connection.
void export_link_service(GDBusConnection* bus);

}  // namespace tw
