#pragma once
// The fixed table of the application's commands: exact names, the kind of each handler, and
// the handler itself.

#include <span>
#include <string_view>

#include "shell/call.h"

namespace kestrune::lib {

enum class Kind {
  Sync,   // runs on the thread that delivered the call and answers before it returns
  Async,  // moved whole into a detached task on the worker pool
};

// Takes over the call: reads its arguments, runs the body, answers once.
using Handler = void (*)(shell::Call call);

struct CommandEntry {
  std::string_view name;
  Kind kind;
  Handler handler;
};

// The entry whose name equals `name` byte for byte, or null. Allocates nothing.
const CommandEntry* find_command(std::string_view name);

// Every entry, ordered by name length and then by bytes.
std::span<const CommandEntry> command_table();

}  // namespace kestrune::lib
