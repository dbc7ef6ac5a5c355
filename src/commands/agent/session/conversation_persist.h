#pragma once
// Saving a finished run's conversation in the knowledge store: one conversations row and one
// messages row per message that holds something.

#include <optional>
#include <string>
#include <vector>

#include "commands/agent/session/agent_records.h"
#include "knowledge/conversations.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::session {

// "Agent session" without a user message with content; else its trimmed text, cut to 77 bytes
// and "..." when longer than 80.
std::string conversation_title(const std::vector<AgentChatMessage>& history);
// The last name component of the project path, or nothing (empty, the root, ending in "..").
std::optional<std::string> conversation_project(const std::string& project_path);
// The rows of the messages that hold content or a list of tool calls; seq keeps the position.
std::vector<knowledge::KnowledgeMessage> conversation_message_rows(const std::string& conversation_id,
                                                                   const std::vector<AgentChatMessage>& history,
                                                                   const std::string& created_at);

// Failures are logged; nothing reaches the caller. Earlier message rows of the same id are
// replaced in the transaction that writes the new ones.
void persist_conversation(shell::AppHandle& app, const std::string& conversation_id, const std::string& model,
                          const std::vector<AgentChatMessage>& history, const std::string& project_path,
                          bool incognito);

}  // namespace kestrune::commands::agent::session
