#pragma once
// The seven tools an arena agent works with, inside its own worktree. Every outcome is a text
// for the model; no tool call stops the agent.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/worktree/agent_process.h"
#include "providers/agent_loop.h"

namespace kestrune::commands::worktree {

// Shared by the tool calls of one pass.
struct ToolPassState {
  std::mutex mutex;
  bool listed_directory = false;
};

struct ArenaToolContext {
  std::string worktree;
  std::string arena_id;
  std::string agent_id;
  std::shared_ptr<ToolPassState> state;
  bool step_validation = false;  // writing tools wait for a list_directory call in this pass
  AgentLimits limits;
};

inline constexpr std::size_t kCommandOutputLimit = 8000;

// read_file, write_file, edit_file, list_directory, search_code, execute_command, write_note.
std::vector<providers::ToolDef> arena_tool_specs();

std::string execute_arena_tool(const ArenaToolContext& context, std::string_view name, const nlohmann::json& args);

// `text` whole up to `limit` bytes, else its first bytes (whole characters) and "...\n(truncated)".
std::string cut_with_note(std::string_view text, std::size_t limit);

// Lines as a line reader counts them: a final line without a line feed counts, a trailing line
// feed adds none.
std::size_t count_lines(std::string_view text);

}  // namespace kestrune::commands::worktree
