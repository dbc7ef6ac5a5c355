#pragma once
// One command of the application's fixed table: its exact name, how it runs, the function that
// takes over a call, and the declared types of its arguments and answer (the page's types are
// generated from them).

#include <string_view>

#include "shell/call.h"

namespace kestrune::records {
struct TypeOps;
}

namespace kestrune::shell {

enum class Kind {
  Sync,   // runs on the thread that delivered the call and answers before it returns
  Async,  // moved whole into a detached task on the worker pool
};

// Takes over the call: reads its arguments, runs the body, answers once.
using Handler = void (*)(Call call);

// The declared types of a command; null where the command reads no arguments or answers null.
struct CommandTypes {
  const records::TypeOps* (*args)() = nullptr;
  const records::TypeOps* (*answer)() = nullptr;
  std::string_view channel;  // the key of a page channel among the arguments, or empty
};

struct Command {
  Handler run = nullptr;
  CommandTypes types;
};

struct CommandEntry {
  std::string_view name;
  Kind kind;
  const Command* command;
};

}  // namespace kestrune::shell
