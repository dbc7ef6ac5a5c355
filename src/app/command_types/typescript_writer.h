#pragma once
// The page's TypeScript types of the commands' arguments and answers, written from the same
// declarations the native side reads and writes them with: one type per declared record and enum,
// the `Commands` map from each command's name to its argument and answer types, and the `Events`
// map from each event's name to its payload's type.

#include <expected>
#include <span>
#include <string>

#include "shell/command.h"
#include "shell/event.h"

namespace kestrune::app::command_types {

// The text of the generated .ts file; fails when two different declarations share a name or a
// declared name cannot be a TypeScript name.
std::expected<std::string, std::string> typescript_declarations(std::span<const shell::CommandEntry> commands,
                                                                std::span<const shell::EventEntry> events = {});

}  // namespace kestrune::app::command_types
