#pragma once
// The application's fixed table of commands, merged at compile time from every area's slice.

#include <span>
#include <string_view>

#include "shell/command.h"

namespace kestrune::app {

using shell::CommandEntry;
using shell::Kind;

// The entry whose name equals `name` byte for byte, or null. Allocates nothing.
const CommandEntry* find_command(std::string_view name);

// Every entry, ordered by name length and then by bytes.
std::span<const CommandEntry> command_table();

}  // namespace kestrune::app
