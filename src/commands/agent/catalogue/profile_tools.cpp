// Agent profiles and skills.
#include "commands/agent/catalogue/catalogue_groups.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue::detail {

void append_profile_tools(ToolList& list) {
  list.push_back(function_tool(
      "create_agent_profile",
      "Create a new agent profile with a specific role, tools, model, and configuration. Use after a "
      "conversational Q&A to understand what the user wants. Always show a JSON preview to the user before calling "
      "this tool.",
      {{"profile_json",
        param("string",
              "Complete AgentProfile JSON string. Required fields: name, description, defaultModel, provider, "
              "memoryScope. Optional: systemPrompt, toolPreset, enabledTools, voiceConfig, dailyBudgetUsd, "
              "linkedCollectionIds.")}},
      Required{"profile_json"}));
  list.push_back(function_tool(
      "create_skill",
      "Create a new reusable skill that can be linked to agent profiles. Skills provide specialized knowledge "
      "patterns and example prompts.",
      {{"skill_json",
        param("string",
              "Complete Skill JSON string. Required fields: name, description, tags (array), examplePrompt. Optional: "
              "systemPromptSnippet.")}},
      Required{"skill_json"}));
  list.push_back(function_tool(
      "list_agent_profiles",
      "List all existing agent profiles. Returns name, model, description for each. Use to check for duplicates "
      "before creating a new profile.",
      {}, Required{}));
  list.push_back(function_tool(
      "list_agent_skills",
      "List existing skills, optionally filtered by query or tags. Returns name, description, tags for each.",
      {{"query", param("string", "Search query to filter skills (optional)")},
       {"tags", array("Filter by tags (optional)", items_of("string"))}},
      kNoRequired));
}

}  // namespace kestrune::commands::agent::catalogue::detail
