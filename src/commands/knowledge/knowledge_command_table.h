#pragma once
// The knowledge store's facts, conversations, memory switch and incognito marks. The area's
// slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::knowledge {

extern const shell::Command knowledge_search_command, knowledge_stats_command, knowledge_list_facts_command,
    knowledge_save_fact_command, knowledge_forget_fact_command, knowledge_list_conversations_command,
    knowledge_get_messages_command, get_memory_enabled_command, set_memory_enabled_command,
    set_session_incognito_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_memory_enabled", shell::Kind::Async, &get_memory_enabled_command},
    {"knowledge_forget_fact", shell::Kind::Async, &knowledge_forget_fact_command},
    {"knowledge_get_messages", shell::Kind::Async, &knowledge_get_messages_command},
    {"knowledge_list_conversations", shell::Kind::Async, &knowledge_list_conversations_command},
    {"knowledge_list_facts", shell::Kind::Async, &knowledge_list_facts_command},
    {"knowledge_save_fact", shell::Kind::Async, &knowledge_save_fact_command},
    {"knowledge_search", shell::Kind::Async, &knowledge_search_command},
    {"knowledge_stats", shell::Kind::Async, &knowledge_stats_command},
    {"set_memory_enabled", shell::Kind::Async, &set_memory_enabled_command},
    {"set_session_incognito", shell::Kind::Async, &set_session_incognito_command},
};

}  // namespace kestrune::commands::knowledge
