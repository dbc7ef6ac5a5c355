#pragma once
// The agents' long-term memory: companion facts, search and statistics. The area's slice of the
// command table.

#include "shell/command.h"

namespace kestrune::commands::memory {

extern const shell::Command save_companion_memory_command, get_memory_stats_command, search_agent_memories_command,
    load_companion_memories_cmd_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_memory_stats", shell::Kind::Async, &get_memory_stats_command},
    {"load_companion_memories_cmd", shell::Kind::Async, &load_companion_memories_cmd_command},
    {"save_companion_memory", shell::Kind::Async, &save_companion_memory_command},
    {"search_agent_memories", shell::Kind::Async, &search_agent_memories_command},
};

}  // namespace kestrune::commands::memory
