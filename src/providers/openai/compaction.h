#pragma once
// Structural compaction of a chat-completions history, without a model call: the older messages
// become one summary of the files read and changed, the commands run, the errors met and the
// reasoning written; the system message, the task and the recent messages stay verbatim.

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::providers::openai::vertex_agent {

// Index 0 is the system message and index 1 the task; both are always kept. From 8 messages on,
// messages 2 to the keep point are replaced by one user summary placed after the task.
void structural_compaction(std::vector<nlohmann::json>& messages);

// The first message to keep verbatim: from `start` back over tool results and assistant
// messages carrying tool calls, never below 3.
std::size_t compaction_keep_from(const std::vector<nlohmann::json>& messages, std::size_t start);

}  // namespace kestrune::providers::openai::vertex_agent
