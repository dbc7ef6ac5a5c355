#pragma once
// The application's declared events toward the page, merged from every area's slice: the page's
// event types are written from it, as its command types are from the command table.

#include <span>

#include "shell/event.h"

namespace kestrune::app {

// Every declared event, ordered by name.
std::span<const shell::EventEntry> event_table();

}  // namespace kestrune::app
